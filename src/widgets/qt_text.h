// UTF-8 texts of the core as Qt strings and back: the shell, the models and
// the settings hold UTF-8; widgets hold QString.
#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace kestrel {

inline QString qs(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

inline std::string utf8(const QString& text) {
    return text.toStdString();
}

}  // namespace kestrel
