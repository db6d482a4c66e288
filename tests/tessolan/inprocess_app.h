// The program started in this process for window tests that need the
// application class itself: message boxes recorded, commands run as the
// command window runs them.  A test program defines it once, in a file that
// includes inprocess_app_impl.h.
#ifndef TESTS_TESSOLAN_INPROCESS_APP_H
#define TESTS_TESSOLAN_INPROCESS_APP_H

#include <functional>
#include <string>
#include <vector>

class AppClass;
class wxDialog;
class wxWindow;

namespace inproc {

AppClass* App();
bool Started();
// The texts of the message boxes shown since the last ClearBoxes.
std::vector<std::string>& Boxes();
void ClearBoxes();
// The message of box i as the error display shows it, without the line end
// the display adds.
std::string Box(size_t i);
// Pumps events until done() holds or 2 s have passed; whether it holds.
bool PumpUntil(const std::function<bool()>& done);
// A fresh folder under the build folder for the files of one test.
std::string Folder(const std::string& name);
void WriteText(const std::string& path, const std::string& text);
void Pump();
void Menu(int id);
void Click(wxWindow* dialog, const char* control);
// The modal dialog on top, if any.
wxDialog* ModalDialog();
// Posts `answer` to run on the modal dialog that `start` opens, with a
// guard that ends a modal run nothing answered after 5 s.
void RunAnswered(const std::function<void()>& start, const std::function<void(wxDialog*)>& answer);
// Grabs the window into a PNG under the build folder; the number of
// distinct colours it shows (0 when it could not be captured).
int Screenshot(wxWindow* w, const std::string& file);

}  // namespace inproc

#endif
