// What the desktop asks of the running application, gathered for the event loop:
// documents opened with the program ("Quillora photo1.jpg photo2.jpg" behaves as a drop
// on the application) or dropped on its windows, and requests to quit (SIGTERM, closing by the
// window manager). The loop polls these; nothing here calls into the application.
#pragma once

#include <string>
#include <vector>

namespace platform::mac {

// Keeps the documents named on the command line as the pending "open documents"
// request. Arguments starting with "-" are options and skipped; after "--" every
// argument is a document. Relative paths are made absolute against the current folder.
void SetLaunchArguments(int argc, const char* const* argv);

// Keeps the files dropped on the program's windows from the desktop as the pending "open
// documents" request, in place of any earlier one not yet taken. Paths are used as given.
void RequestOpenDocuments(std::vector<std::string> documents);

// The pending documents, handed out once (the loop asks after it has started);
// empty when there are none or they were taken already.
std::vector<std::string> TakeOpenDocumentsRequest();

// Installs the SIGTERM handler that turns the signal into a quit request (once).
bool InstallQuitSignalHandler();
// Asks for a quit (the window manager closed the main window, or any thread). Safe in
// a signal handler.
void RequestQuit();
// True when a quit was asked for and not yet taken.
bool QuitRequested();
// Takes the pending quit request: true once per request.
bool TakeQuitRequest();
// Readable while a quit request is pending, so a loop waiting in poll() wakes up.
int QuitRequestDescriptor();

}  // namespace platform::mac
