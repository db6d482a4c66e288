#include "zrcore/app/zrcmdinput.h"

wxBEGIN_EVENT_TABLE(ZrCommandInputCtrl, wxTextCtrl) wxEND_EVENT_TABLE()

    bool SimpleTerminalInputProcessor::OnTermnialTextEntered(const wxString&, ZrCommandInputCtrl*)
{
    return true;
}
bool SimpleTerminalInputProcessor::OnTerminalCmdCompletion(const wxString&, wxArrayString&) { return true; }
wxString SimpleTerminalInputProcessor::OnTerminalGetLastCmdPart(const wxString& text) { return text; }
bool ZrCommandInputProcessor::OnTermnialTextEntered(const wxString&, ZrCommandInputCtrl*) { return true; }
bool ZrCommandInputProcessor::OnTerminalCmdCompletion(const wxString&, wxArrayString&) { return false; }

ZrCommandInputCtrl::ZrCommandInputCtrl(wxWindow* parent, int id, const wxString& value, const wxPoint& pos,
                                       const wxSize& size)
    : wxTextCtrl(parent, id, value, pos, size, wxTE_MULTILINE | wxWANTS_CHARS | wxHSCROLL)
{}

ZrCommandInputCtrl::~ZrCommandInputCtrl() { delete m_processor; }

void ZrCommandInputCtrl::setPromptText(const wxString& prompt) { m_prompt = prompt; }
void ZrCommandInputCtrl::setInputProcessor(ZrTerminalInputProcessor* processor)
{
    delete m_processor;
    m_processor = processor;
}
void ZrCommandInputCtrl::ApplyFont() {}
void ZrCommandInputCtrl::ClearOutput() {}
void ZrCommandInputCtrl::setInputText(const wxString&) {}
wxString ZrCommandInputCtrl::getInputText(bool) { return wxString(); }
void ZrCommandInputCtrl::AppendOutputText(const wxString&) {}
wxSize ZrCommandInputCtrl::GetCharDim() { return wxSize(); }
void ZrCommandInputCtrl::GetPositionInfo(int& column, int& line, bool& onOrAfter, bool& onInput, bool& editable)
{
    column = line = 0;
    onOrAfter = onInput = editable = false;
}
void ZrCommandInputCtrl::OnKeyDown(wxKeyEvent& event) { event.Skip(); }
void ZrCommandInputCtrl::OnChar(wxKeyEvent& event) { event.Skip(); }
