/*
 * Runs a command prompt inside a multi-line text control: older output stays above, and the input
 * starts at m_inputLine behind the prompt. Return hands the input to the processor, which may
 * write back through AppendOutputText or ClearOutput. Tab asks the processor for candidates and
 * inserts the single match or the choice made in the completion box. The command processor finds
 * candidates by walking published objects without calling anything. Methods that rewrite the text
 * must keep m_inputLine pointing at the prompt's line, since editing, history and completion all
 * measure from it.
 */
#include "zrcore/app/zrcmdinput.h"

#include <algorithm>
#include <string>

#include <wx/display.h>

#include "zrcore/app/zrcmdcompletion.h"
#include "zrcore/app/zrrunlevel.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrlist.h"
#include "zrcore/object/zrcommand.h"
#include "zrcore/object/zrobject.h"
#include "zrcore/project/zrcmdobject.h"

namespace {

bool inputIdentChar(wxUniChar c)
{
    const int v = static_cast<int>(c.GetValue());
    return (v >= 'A' && v <= 'Z') || (v >= 'a' && v <= 'z') || (v >= '0' && v <= '9') || v == '_';
}

// The command-window look the application's settings give; the application
// installs it (null: the toolkit's defaults).
zrCommandWindowLookFn s_lookFn = nullptr;

}  // namespace

// Returns the previous function for restoring. A control already built keeps its look until
// ApplyFont runs again.
zrCommandWindowLookFn zrSetCommandWindowLook(zrCommandWindowLookFn fn)
{
    zrCommandWindowLookFn old = s_lookFn;
    s_lookFn = fn;
    return old;
}

// ---------------------------------------------------------------- processors

bool SimpleTerminalInputProcessor::OnTermnialTextEntered(const wxString& text, ZrCommandInputCtrl* ctrl)
{
    if (!ctrl) return true;
    // Only the exact text "cls" clears; anything else is echoed as output.
    if (text == "cls")
        ctrl->ClearOutput();
    else
        ctrl->AppendOutputText(text);
    return true;
}

bool SimpleTerminalInputProcessor::OnTerminalCmdCompletion(const wxString&, wxArrayString& candidates)
{
    candidates.Add("method1");
    candidates.Add("method2");
    candidates.Add("foo()");
    candidates.Add("moo()");
    return true;
}

// The search runs from the end, so "a.b.co" gives "co", "abc" gives "abc" and "abc." gives an
// empty part.
wxString SimpleTerminalInputProcessor::OnTerminalGetLastCmdPart(const wxString& text)
{
    const int dot = text.Find('.', true);
    if (dot == wxNOT_FOUND) return text;
    return text.substr(static_cast<size_t>(dot) + 1);
}

bool ZrCommandInputProcessor::OnTermnialTextEntered(const wxString& text, ZrCommandInputCtrl* ctrl)
{
    // "cls" is handled here and never reaches the command object. With no command set, other text
    // is accepted without effect, and the true result still lets the control record it.
    if (text == "cls") {
        if (ctrl) ctrl->ClearOutput();
        return true;
    }
    if (m_command) m_command->ExecuteFromCommandLine(text.utf8_str());
    return true;
}

namespace {

// Walks an object path over published names only: every component must be
// a published member that is not a command, so that nothing is run and
// nothing is evaluated on the way.  A path holding a call is refused.
bool resolveWithoutRunning(ZRCommandBase& command, const ZRString& path, ZRCommandElt& out)
{
    if (path.Empty()) return false;
    // Parentheses and quotes are refused before any parsing. Square brackets pass, so indexed
    // components can be walked.
    for (const char* p = path.Chars(); *p; ++p)
        if (*p == '(' || *p == ')' || *p == '"') return false;
    ZRString name, args, rest;
    int count = 0, i = 1, j = 1;
    ParsePathComponent(path, name, args, count, i, j, rest);
    if (zrerr()) return false;
    // The first component is a root object or a global variable: a value,
    // never a call.
    const ZRString first = zrcmd::Piece(path.Chars(), 0, static_cast<int>(path.Length() - rest.Length()));
    ZRString head = first;
    if (head.Length() > 0 && head.Chars()[head.Length() - 1] == '.')
        head = zrcmd::Piece(head.Chars(), 0, static_cast<int>(head.Length()) - 1);
    ZRCommandElt cur = command.getPublishedElt(head.Chars(), false);
    if (zrerr() || cur.getType() == ZRCMD_FUNCTION) return false;
    // Each further component is looked up among the members the object
    // lists; a command among them ends the walk.
    int guard = 0;
    while (!rest.Empty()) {
        // Bounds the walk, so it ends even if a parse were to leave the rest unshortened.
        if (++guard > 256) return false;  // deeper than any published tree
        const ZRString text = rest;
        ParsePathComponent(text, name, args, count, i, j, rest);
        if (zrerr()) return false;
        // Only a single allocated object can be descended into; an array has to be indexed down to
        // one element first.
        if (!cur.IsKindOf(ZRCMD_OBJECT) || cur.getNdims() != 0 || !cur.alloced()) return false;
        List<ZRCommandElt> members;
        cur.getChildList(members, false);
        if (zrerr()) return false;
        bool found = false;
        for (List_element<ZRCommandElt>* it = members.first_element(); it; it = it->next) {
            ZRCommandElt& m = it->value;
            // The name is checked against the listed members before getChildElt is called, so a
            // command is turned away before that lookup sees its name.
            if (m.getName() == name) {
                if (m.getType() == ZRCMD_FUNCTION) return false;
                found = true;
                break;
            }
        }
        if (!found) return false;
        ZRString component = zrcmd::Piece(text.Chars(), 0, static_cast<int>(text.Length() - rest.Length()));
        if (component.Length() > 0 && component.Chars()[component.Length() - 1] == '.')
            component = zrcmd::Piece(component.Chars(), 0, static_cast<int>(component.Length()) - 1);
        ZRCommandElt next = cur.getChildElt(component.Chars(), false);
        if (zrerr() || next.getType() == 0) return false;
        cur = next;
    }
    // out is written only here, so a refused path leaves the caller's element as it was.
    out = cur;
    return true;
}

}  // namespace

// For "x = doc.la" the last separator is the dot at 7, and the backward scan stops at the blank at
// 3, so the object text is "doc". The typed "la" does not filter anything here; Complete compares
// prefixes itself. Text without a separator leaves the object text empty, which
// resolveWithoutRunning refuses, so it yields no candidates.
bool ZrCommandInputProcessor::OnTerminalCmdCompletion(const wxString& wtext, wxArrayString& candidates)
{
    if (wtext.empty() || !m_command) return false;
    // The separators are ASCII and never occur inside a multi-byte UTF-8 character, so scanning
    // byte by byte cannot split one.
    const std::string text(wtext.utf8_str());
    const int n = static_cast<int>(text.size());
    // The last separator, searched from the last character down to the
    // second one.
    int sep = -1;
    for (int k = n - 1; k >= 1; --k) {
        const char c = text[static_cast<size_t>(k)];
        if (c == '.' || c == '[' || c == ']' || c == '(' || c == ')') {
            sep = k;
            break;
        }
    }
    const int end = sep >= 0 ? sep : 0;  // the object text ends before this
    int start = 0;
    for (int k = end - 1; k >= 0; --k) {
        const char c = text[static_cast<size_t>(k)];
        if (c == ' ' || c == '=') {
            start = k + 1;
            break;
        }
    }
    const ZRString objectText(text.substr(static_cast<size_t>(start), static_cast<size_t>(end - start)).c_str());
    const char sepChar = sep >= 0 ? text[static_cast<size_t>(sep)] : '\0';

    bool ok = false;
    ZRCommandElt e;
    if (sepChar == '(') {
        // The function itself is looked up, not called: its information
        // line is the single candidate.
        const std::string ot(objectText.Chars());
        const size_t dotAt = ot.rfind('.');
        const int dot = dotAt == std::string::npos ? -1 : static_cast<int>(dotAt);
        ZRString owner, fname;
        // "doc.find(" splits into the owner "doc" and the name "find". A function name without an
        // owner leaves ok false and adds nothing.
        if (dot > 0) {
            owner = ot.substr(0, dotAt).c_str();
            fname = ot.substr(dotAt + 1).c_str();
        }
        ZRCommandElt ownerElt;
        if (dot > 0 && resolveWithoutRunning(*m_command, owner, ownerElt) && ownerElt.IsKindOf(ZRCMD_OBJECT)) {
            List<ZRCommandElt> members;
            ownerElt.getChildList(members, true);
            ok = !zrerr();
            for (List_element<ZRCommandElt>* it = members.first_element(); ok && it; it = it->next) {
                ZRCommandElt& m = it->value;
                if (m.getName() == fname && m.getType() == ZRCMD_FUNCTION) {
                    candidates.Add(wxString::FromUTF8(GetInfoString(m).Chars()));
                    break;
                }
            }
        }
    } else if (resolveWithoutRunning(*m_command, objectText, e)) {
        List<ZRCommandElt> members;
        e.getChildList(members, true);
        if (!zrerr()) {
            ok = true;
            // Sorting a separate array leaves entries the caller already had in their place.
            wxArrayString found;
            for (List_element<ZRCommandElt>* it = members.first_element(); it; it = it->next)
                found.Add(wxString::FromUTF8(GetInfoString(it->value).Chars()));
            found.Sort();
            for (const wxString& s : found) candidates.Add(s);
        }
    }
    // A failed lookup must not leave its error behind for the next command, so it is cleared here,
    // except for ZRERR_CODE, which stays set. Both cases report failure.
    if (zrerr()) {
        if (static_cast<int>(zrerr()) != ZRERR_CODE) zrerr().reset();
        return false;
    }
    return ok;
}

// ---------------------------------------------------------------- control

wxBEGIN_EVENT_TABLE(ZrCommandInputCtrl, wxTextCtrl) EVT_KEY_DOWN(ZrCommandInputCtrl::OnKeyDown)
    EVT_CHAR(ZrCommandInputCtrl::OnChar) wxEND_EVENT_TABLE()

        ZrCommandInputCtrl::ZrCommandInputCtrl(wxWindow* parent, int id, const wxString& value, const wxPoint& pos,
                                               const wxSize& size)
    : wxTextCtrl(parent, id, value, pos, size, wxTE_MULTILINE | wxWANTS_CHARS | wxHSCROLL)
{
    // wxHSCROLL in the style above stops long lines from wrapping, so m_inputLine and the column
    // arithmetic count real lines, not display rows.
    ApplyFont();
}

// The control owns its processor.
ZrCommandInputCtrl::~ZrCommandInputCtrl() { delete m_processor; }

// Replaces the whole contents, earlier output included. The prompt has to be a single line,
// because its length is used as a column on the input line.
void ZrCommandInputCtrl::setPromptText(const wxString& prompt)
{
    m_prompt = prompt;
    SetValue(prompt);
    m_inputLine = 0;
    SetInsertionPointEnd();
}

// Takes ownership and deletes the previous processor, so the caller must not use the old pointer
// again. Setting the current one again returns early; otherwise it would be deleted while still in
// use. Null is accepted, and EnterLine and Complete both test for it.
void ZrCommandInputCtrl::setInputProcessor(ZrTerminalInputProcessor* processor)
{
    if (processor == m_processor) return;
    delete m_processor;
    m_processor = processor;
}

void ZrCommandInputCtrl::ApplyFont()
{
    if (!s_lookFn) return;
    wxColour back, fore;
    wxFont font;
    s_lookFn(back, fore, font);
    if (back.IsOk()) SetBackgroundColour(back);
    if (fore.IsOk()) SetForegroundColour(fore);
    if (font.IsOk()) SetFont(font);
    // The default style gives text appended later the same look as the control.
    if (back.IsOk() || fore.IsOk() || font.IsOk()) SetDefaultStyle(wxTextAttr(fore, back, font));
}

void ZrCommandInputCtrl::ClearOutput()
{
    Clear();
    m_inputLine = 0;
    AppendText(m_prompt);
    SetInsertionPointEnd();
}

// Position of column 0 of the input line, which is before the prompt, or -1 if that line does not
// exist.
long ZrCommandInputCtrl::InputStart() { return XYToPosition(0, m_inputLine); }

// Replaces everything from the start of the input line, prompt included, so callers pass m_prompt
// in front of the text.
void ZrCommandInputCtrl::setInputText(const wxString& text)
{
    const long from = InputStart();
    if (from >= 0) Remove(from, GetLastPosition());
    AppendText(text);
    SetInsertionPointEnd();
}

// Joins the input line and all lines below it. With the prompt "> ", the lines "> a = 1" and "b"
// give "a = 1" and "b" parted by a newline. A first line no longer than the prompt counts as
// empty.
wxString ZrCommandInputCtrl::getInputText(bool withPrompt)
{
    wxString out;
    const int lines = GetNumberOfLines();
    for (int l = m_inputLine; l < lines; ++l) {
        wxString t = GetLineText(l);
        if (l == m_inputLine && !withPrompt) t = t.length() > m_prompt.length() ? t.substr(m_prompt.length()) : "";
        if (l > m_inputLine) out += "\n";
        out += t;
    }
    return out;
}

// Output takes the place of the current prompt and input, and a fresh prompt follows it. The old
// input is removed first so that it does not count towards the length limit below.
void ZrCommandInputCtrl::AppendOutputText(const wxString& text)
{
    const long from = InputStart();
    if (from >= 0) Remove(from, GetLastPosition());
    const long tlen = static_cast<long>(text.length());
    if (tlen > kMaxChars) {
        Clear();
        // Text over the limit by itself keeps only its last kMaxChars characters, and all earlier
        // output goes.
        AppendText(text.substr(static_cast<size_t>(tlen - kMaxChars)));
    } else {
        const long len = GetLastPosition();
        if (len + tlen > kMaxChars) {
            // Cuts enough from the top for old and new text together to come to kTrimTo. If the
            // new text alone is longer than that, the cut is capped at len and all the old text
            // goes.
            long cut = len + tlen - kTrimTo;
            if (cut > len) cut = len;
            Remove(0, cut);
        }
        AppendText(text);
    }
    AppendText("\n" + m_prompt);
    // Counted afresh because the cut may have removed lines and the text may have brought several.
    // The newline before the prompt makes the last line the input line.
    m_inputLine = GetNumberOfLines() - 1;
    if (m_inputLine < 0) m_inputLine = 0;
    SetInsertionPointEnd();
}

wxSize ZrCommandInputCtrl::GetCharDim()
{
    int w = 0, h = 0;
    GetTextExtent("X", &w, &h);
    return wxSize(w, h);
}

void ZrCommandInputCtrl::GetPositionInfo(int& column, int& line, bool& onOrAfterInputLine, bool& onInputLine,
                                         bool& editable)
{
    long x = 0, y = 0;
    PositionToXY(GetInsertionPoint(), &x, &y);
    column = static_cast<int>(x);
    line = static_cast<int>(y);
    onOrAfterInputLine = line >= m_inputLine;
    onInputLine = line == m_inputLine;
    editable = line > m_inputLine || (onInputLine && column >= static_cast<int>(m_prompt.length()));
}

void ZrCommandInputCtrl::EnterLine()
{
    int column, line;
    bool after, onInput, editable;
    GetPositionInfo(column, line, after, onInput, editable);
    if (!after) {
        // An old line is taken down after the prompt, not run.
        setInputText(m_prompt + GetLineText(line));
        return;
    }
    const wxString text = getInputText(false);
    // The processor may already have rewritten the control, which is why the input was copied into
    // text beforehand. A false result keeps the entry out of the history.
    if (!m_processor || m_processor->OnTermnialTextEntered(text, this)) {
        // Only a repeat of the newest entry is skipped; an older duplicate is stored again.
        const bool same = !m_history.empty() && m_history.Last() == text;
        if (!same) {
            if (static_cast<int>(m_history.size()) >= kMaxHistory) m_history.RemoveAt(0);
            m_history.Add(text);
            // One past the newest entry, so that the first Ctrl+Up shows it: with three entries 3
            // becomes 2.
            m_historyPos = static_cast<int32_t>(m_history.size());
        }
    }
    // An error left by the command must not carry over into the next action.
    zrerr().reset();
}

// Completes the word at the caret. In "> doc.la" with the caret at column 7, endCol moves to 8 and
// typed is "doc.la". If the processor gives "la" as the last part, replaceCol is 8 - 2 = 6, and
// choosing "layer" replaces columns 6 to 8, giving "> doc.layer".
void ZrCommandInputCtrl::Complete()
{
    zrerr().reset();
    wxArrayString candidates;
    wxString chosen;
    if (!m_processor) return;
    int column, lineNo;
    bool after, onInput, editable;
    GetPositionInfo(column, lineNo, after, onInput, editable);
    wxString line = GetLineText(lineNo);
    int endCol = column;
    while (endCol < static_cast<int>(line.length()) && inputIdentChar(line[static_cast<size_t>(endCol)])) ++endCol;
    if (endCol > static_cast<int>(line.length())) endCol = static_cast<int>(line.length());
    line = line.substr(0, static_cast<size_t>(endCol));
    // Lines below the input line need not start with the prompt, so it is skipped only where
    // present.
    const size_t start = line.StartsWith(m_prompt) ? m_prompt.length() : 0;
    const wxString typed = line.substr(start);
    const wxString last = m_processor->OnTerminalGetLastCmdPart(typed);
    // Relies on the last part being the tail of typed; its length alone fixes where the
    // replacement starts.
    const int replaceCol = static_cast<int>(line.length() - last.length());
    // The result is not used: an empty candidate list is what ends the completion.
    m_processor->OnTerminalCmdCompletion(typed, candidates);
    if (candidates.empty()) return;

    int matching = 0, which = -1;
    for (size_t k = 0; k < candidates.size(); ++k)
        if (candidates[k].StartsWith(last)) {
            ++matching;
            which = static_cast<int>(k);
        }
    // A single case-sensitive match is inserted without asking. No match at all also opens the
    // box, with every candidate in it.
    if (matching == 1) {
        const wxString& c = candidates[static_cast<size_t>(which)];
        // Only the leading identifier is inserted, so "foo()" gives "foo".
        size_t k = 0;
        while (k < c.length() && inputIdentChar(c[k])) ++k;
        chosen = c.substr(0, k);
    } else {
        const wxSize dim = GetCharDim();
        const wxSize client = GetClientSize();
        const wxRect screen = wxDisplay(wxDisplay::GetFromWindow(this) == wxNOT_FOUND
                                            ? 0u
                                            : static_cast<unsigned>(wxDisplay::GetFromWindow(this)))
                                  .GetGeometry();
        const int boxW = 250, boxH = 150;
        int x = dim.GetWidth() * column;
        // Just below the caret's line, but no lower than the client area, as the line number may
        // exceed the visible rows.
        int y = std::min((lineNo + 1) * dim.GetHeight(), client.GetHeight());
        wxPoint p = ClientToScreen(wxPoint(x, y));
        bool above = false;
        // If the box would reach the lower screen edge it goes above the line instead. With that
        // edge at 1080, a top of 930 gives 930 + 150 = 1080 and already flips it. The above flag
        // then puts the box's input line at its bottom, next to the text being completed.
        if (p.y + boxH >= screen.GetBottom() + 1) {
            int yy = lineNo * dim.GetHeight();
            if (yy > client.GetHeight()) yy = client.GetHeight() - dim.GetHeight();
            p.y = ClientToScreen(wxPoint(x, yy - boxH)).y;
            above = true;
        }
        // Shifts the box left to stay on screen: with the right edge at 1920, a start of 1800
        // becomes 1920 - 250 = 1670.
        if (p.x + boxW >= screen.GetRight() + 1) p.x = screen.GetRight() + 1 - boxW;
        ZrCommandCompletionBox box(this, "Complete", last, GetFont(), candidates, p, wxSize(boxW, boxH), above);
        // Read from the line control, not the list, so that arguments typed in the box are kept. A
        // cancel leaves chosen empty and the text untouched.
        if (zrRunCompletionBox(box) == wxID_OK) chosen = box.getLineCtrl()->GetValue();
        SetFocus();
    }
    if (!chosen.empty()) {
        const long from = XYToPosition(replaceCol, lineNo);
        const long to = XYToPosition(endCol, lineNo);
        // XYToPosition gives -1 for a place that does not exist, and then nothing is replaced.
        if (from >= 0 && to >= from) {
            Remove(from, to);
            SetInsertionPoint(from);
            WriteText(chosen);
        }
    }
}

void ZrCommandInputCtrl::OnKeyDown(wxKeyEvent& event)
{
    if (running) return;
    int column, line;
    bool after, onInput, editable;
    GetPositionInfo(column, line, after, onInput, editable);
    const int plen = static_cast<int>(m_prompt.length());
    const bool ctrl = event.ControlDown();
    switch (event.GetKeyCode()) {
        case WXK_BACK:
            // Swallowed directly behind the prompt, as the key would delete the prompt's last
            // character.
            if (onInput && column == plen) return;
            break;
        case WXK_LEFT:
            if (!ctrl) {
                if (onInput && column == plen) return;
                break;
            }
            {
                // Word-wise left: over blanks, then to the next blank.
                const wxString last = GetLineText(GetNumberOfLines() - 1);
                int c = std::min(column - 1, static_cast<int>(last.length()) - 1);
                while (c > 0 && last[static_cast<size_t>(c)] == ' ') --c;
                while (c > 0 && last[static_cast<size_t>(c)] != ' ') --c;
                if (c < 0) c = 0;
                // With the prompt "> " and the text "foo bar", column 9 scans back to the blank at
                // 5 and the control makes the word jump itself. From column 5 the scan ends at 1,
                // inside the prompt, so the caret is put at column 2 instead.
                if (c < plen) {
                    SetInsertionPoint(XYToPosition(plen, line));
                    return;
                }
            }
            break;
        case WXK_HOME:
            if (onInput) {
                const long promptEnd = XYToPosition(plen, line);
                // Shift+Home selects back to the end of the prompt only, which keeps the prompt
                // out of the selection.
                if (event.ShiftDown())
                    SetSelection(promptEnd, GetInsertionPoint());
                else
                    SetInsertionPoint(promptEnd);
                return;
            }
            break;
        case WXK_UP:
            // Stops at the oldest entry, position 0, without wrapping round.
            if (ctrl && !m_history.empty() && m_historyPos != 0) {
                --m_historyPos;
                setInputText(m_prompt + m_history[static_cast<size_t>(m_historyPos)]);
            }
            break;
        case WXK_DOWN:
            if (ctrl) {
                // Stops at the newest entry, without going on to an empty line.
                if (m_historyPos + 1 < static_cast<int>(m_history.size())) {
                    ++m_historyPos;
                    setInputText(m_prompt + m_history[static_cast<size_t>(m_historyPos)]);
                }
                break;
            }
            // Coming down from the line just above the input, the caret goes to the end of the
            // text, not to the same column, which might lie in the prompt.
            if (line == m_inputLine - 1) {
                SetInsertionPointEnd();
                return;
            }
            break;
        case WXK_ESCAPE:
            setInputText(m_prompt);
            return;
        case WXK_TAB:
            // Outside the editable part Tab goes on to Skip and starts no completion.
            if (editable) {
                Complete();
                return;
            }
            break;
        case WXK_RETURN:
        case WXK_NUMPAD_ENTER:
            if (!ctrl) {
                EnterLine();
                return;
            }
            break;
        default:
            break;
    }
    event.Skip();
}

void ZrCommandInputCtrl::OnChar(wxKeyEvent& event)
{
    if (running) return;
    const int code = event.GetKeyCode();
    // OnKeyDown acts on these keys, so their characters must not reach the text as well.
    if (code == WXK_TAB || code == WXK_RETURN || code == WXK_NUMPAD_ENTER) return;
    int column, line;
    bool after, onInput, editable;
    GetPositionInfo(column, line, after, onInput, editable);
    if (code == WXK_BACK && onInput && column == static_cast<int>(m_prompt.length())) return;
    if (editable) {
        event.Skip();
        return;
    }
    // Above the input line text can be selected and copied, not changed.
    const bool copy = event.ControlDown() && (code == 'c' || code == 'C' || code == 3);
    // Codes from 300 up are the toolkit's special keys, such as the arrows, and insert no
    // character. Ctrl+C can arrive as the letter or as the control character 3, so both forms are
    // let through.
    if (code >= 300 || copy) event.Skip();
}
