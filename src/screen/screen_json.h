// The screen document as JSON text and back: a readable form of a .dt3 file
// that holds every one of its bytes, so that a file written from the JSON of
// another is the same file byte for byte.
#pragma once

#include <string>
#include <string_view>

#include "screen/screen_model.h"

namespace kestrel {

// One JSON object (UTF-8, each record on a line of its own): "layout",
// "current_page", and the records that are not all zero bytes: "tags" and
// "pictures" with their page and slot and every field, "comments" with their
// number and text, in table order. A tag also shows its type's name
// ("type_name", "" for a code no type has). Texts are converted from CP932.
// Where a text field's bytes are not what its text gives (bytes that are no
// CP932, bytes after the NUL, a text without its NUL), the field's bytes
// follow as "<field>_bytes" in hexadecimal.
std::string screen_to_json(const DocumentTables& doc, std::string_view layout);

struct JsonLoad {
    bool ok = false;
    // Where and why the JSON was refused: "tags[3].x: 4096.5 is not a whole number".
    std::string error;
};

// Reads the JSON of screen_to_json into tables: every record the JSON does not
// list is zero. Every member of a record must be given (type_name may be left
// out) and must fit its field; a "<field>_bytes" member wins over its text,
// which must then be the text those bytes show. On a refusal the tables hold
// whatever was read so far.
JsonLoad screen_from_json(std::string_view json, DocumentTables& doc);

}  // namespace kestrel
