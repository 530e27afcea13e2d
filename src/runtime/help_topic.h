// The help topics: the manual's sections that the dialogs' help buttons and
// the help menu open.
#pragma once

namespace kestrel {

// Help topics of the dialogs' help buttons; 0 is the manual's contents.
enum HelpTopic : int {
    kHelpContents = 0,
    kHelpBitIo = 1,
    kHelpNumericIo = 2,
    kHelpCharIo = 3,
    kHelpPicture = 4,
    kHelpPlcConnection = 5,
    kHelpMonitor = 6,
    kHelpEnvironment = 7,
    kHelpNumericSet = 8,
    // The help menu's other two entries: the manual as a PDF, the project's page.
    kHelpPdfManual = 100,
    kHelpProjectPage = 101,
};
inline constexpr int kLastHelpTopic = 8;

}  // namespace kestrel
