// The command window: a multi-line text control that works like a terminal.
// Output scrolls above; the last line starts with a prompt after which the
// user types a command.  Enter hands the typed text to an input processor,
// Ctrl+Up / Ctrl+Down walk a short history, Tab completes the name at the
// caret, and text before the prompt cannot be edited.  The control knows
// nothing of the command language: it talks to a ZrTerminalInputProcessor.
#ifndef ZRCORE_APP_ZRCMDINPUT_H
#define ZRCORE_APP_ZRCMDINPUT_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

#include <cstdint>

#include <wx/arrstr.h>
#include <wx/textctrl.h>

class ZrCommandInputCtrl;
class zrCommandObject;

// The colours and font of the command window, from the application's
// settings; the application installs the function, and every command window
// applies it at construction and on ApplyFont.  An invalid colour or font
// leaves the toolkit's default.  Returns the previous function.
typedef void (*zrCommandWindowLookFn)(wxColour& background, wxColour& foreground, wxFont& font);
zrCommandWindowLookFn zrSetCommandWindowLook(zrCommandWindowLookFn fn);

class ZrTerminalInputProcessor {
public:
    virtual ~ZrTerminalInputProcessor() {}
    // Handles an entered line; true when it counts as entered (history).
    virtual bool OnTermnialTextEntered(const wxString& text, ZrCommandInputCtrl* ctrl) = 0;
    // Adds the completion candidates for the name being typed at the end
    // of text; false when none can be offered.
    virtual bool OnTerminalCmdCompletion(const wxString& text, wxArrayString& candidates) = 0;
    // The part of text that completion replaces (after the last separator).
    virtual wxString OnTerminalGetLastCmdPart(const wxString& text) = 0;
};

// Echoes entered text and offers fixed sample candidates.
class SimpleTerminalInputProcessor : public ZrTerminalInputProcessor {
public:
    bool OnTermnialTextEntered(const wxString& text, ZrCommandInputCtrl* ctrl) override;
    bool OnTerminalCmdCompletion(const wxString& text, wxArrayString& candidates) override;
    wxString OnTerminalGetLastCmdPart(const wxString& text) override;
};

// Executes entered text through the command object and completes names
// from the published object tree.
class ZrCommandInputProcessor : public SimpleTerminalInputProcessor {
public:
    explicit ZrCommandInputProcessor(zrCommandObject* command) : m_command(command) {}
    bool OnTermnialTextEntered(const wxString& text, ZrCommandInputCtrl* ctrl) override;
    bool OnTerminalCmdCompletion(const wxString& text, wxArrayString& candidates) override;
    zrCommandObject* getCommandObject() const { return m_command; }

private:
    zrCommandObject* m_command;  // not owned
};

class ZrCommandInputCtrl : public wxTextCtrl {
public:
    // History entries kept.
    static constexpr int kMaxHistory = 21;
    // Characters the control holds at most, and what remains after trimming.
    static constexpr long kMaxChars = 32000;
    static constexpr long kTrimTo = 31000;

    ZrCommandInputCtrl(wxWindow* parent, int id, const wxString& value, const wxPoint& pos, const wxSize& size);
    ~ZrCommandInputCtrl() override;

    void setPromptText(const wxString& prompt);
    const wxString& getPrompt() const { return m_prompt; }

    void setInputProcessor(ZrTerminalInputProcessor* processor);  // takes ownership
    ZrTerminalInputProcessor* getInputProcessor() const { return m_processor; }

    void ApplyFont();
    void ClearOutput();
    void setInputText(const wxString& text);
    wxString getInputText(bool withPrompt);
    void AppendOutputText(const wxString& text);
    wxSize GetCharDim();
    void GetPositionInfo(int& column, int& line, bool& onOrAfterInputLine, bool& onInputLine, bool& editable);

    const wxArrayString& getHistory() const { return m_history; }
    int getHistoryPosition() const { return m_historyPos; }
    int getInputLine() const { return m_inputLine; }

    void OnKeyDown(wxKeyEvent& event);
    void OnChar(wxKeyEvent& event);

private:
    long InputStart();
    void EnterLine();
    void Complete();

    wxString m_prompt;
    wxArrayString m_history;  // oldest first
    ZrTerminalInputProcessor* m_processor = nullptr;
    int32_t m_historyPos = 0;
    int32_t m_inputLine = 0;

    wxDECLARE_EVENT_TABLE();
};

ZRCORE_API_END
#endif
