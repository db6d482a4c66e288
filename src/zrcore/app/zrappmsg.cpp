// Messages and warnings: the two list boxes of the main window and the
// queues of output printed by worker threads.
#include <mutex>
#include <vector>

#include <wx/listbox.h>
#include <wx/notebook.h>

#include "zrcore/app/zrapp.h"
#include "zrcore/app/zrmainframe.h"
#include "zrcore/app/zrrunctrl.h"
#include "zrcore/base/zrerror.h"

namespace {

struct ListState {
    bool complete = false;
    wxString current;
};
ListState messageState, warningState;

// Worker output waits here for the main thread.  The main thread swaps a
// queue out under its lock and writes it after releasing the lock, so a
// handler that prints while the list box is written neither re-enters the
// lock nor makes a worker wait for the window.
struct Queue {
    std::mutex lock;
    std::vector<ZRString> texts;
};
Queue messageQueue, warningQueue;

zrApp::MessageTap messageTap = nullptr;

void Flush(zrApp& app, Queue& q, bool warning)
{
    for (;;) {
        std::vector<ZRString> batch;
        {
            std::lock_guard<std::mutex> g(q.lock);
            if (q.texts.empty()) return;
            batch.swap(q.texts);
        }
        for (const ZRString& t : batch) app.PrintMsg(t, warning);
    }
}

}  // namespace

zrApp::MessageTap zrApp::setMessageTap(MessageTap tap)
{
    MessageTap old = messageTap;
    messageTap = tap;
    return old;
}

void zrApp::PrintMessage(const ZRString& text)
{
    if (zrIsMainThread()) {
        WriteMessageQueue();
        PrintMsg(text, false);
        return;
    }
    std::lock_guard<std::mutex> g(messageQueue.lock);
    messageQueue.texts.push_back(text);
}

void zrApp::PrintWarning(const ZRString& text)
{
    if (zrIsMainThread()) {
        WriteMessageQueue();
        PrintMsg(text, true);
        return;
    }
    std::lock_guard<std::mutex> g(warningQueue.lock);
    warningQueue.texts.push_back(text);
}

void zrApp::WriteMessageQueue()
{
    if (!zrIsMainThread()) return;
    Flush(*this, messageQueue, false);
    Flush(*this, warningQueue, true);
}

void zrWriteMessageQueue()
{
    zrApp* app = zrApp::getInstance();
    if (app && zrIsMainThread()) app->WriteMessageQueue();
}

void zrApp::PrintMsg(const ZRString& text, bool warning)
{
    wxListBox* box = warning ? mWarnings : mMessages;
    ListState& st = warning ? warningState : messageState;
    if (!box) return;
    wxString t = wxString::FromUTF8(text.Chars());
    if (t.empty() && text.Length() > 0) t = wxString(text.Chars(), wxConvISO8859_1);
    if (t.empty()) return;

    int n = int(box->GetCount());
    if (n == 0) {
        st.current.clear();
        st.complete = true;
    } else if (n > ZR_MAX_LIST_LINES - 1) {
        // Delete from the end of the block first: one shift of the rest.
        box->Freeze();
        for (int k = n - (ZR_MAX_LIST_LINES - 1) - 1; k >= 0; --k) box->Delete(unsigned(k));
        box->Thaw();
        n = ZR_MAX_LIST_LINES - 1;
    }
    bool completes = false;
    if (t.Last() == '\n') {
        t.RemoveLast();
        completes = true;
    }
    if (st.complete) {
        const int at = box->Append(t);
        box->SetSelection(at);
        st.current = t;
    } else {
        st.current += t;
        box->SetString(unsigned(box->GetCount() - 1), st.current);
    }
    st.complete = completes;
    if (messageTap) messageTap(text, warning);

    if (warning) {
        if (mWarningDeferral <= 0)
            ShowWarnings();
        else
            mShowWarningsRequest = true;
        if (mWarnSignal) mWarnSignal->ShowWarnSignal();
    }
}

namespace {
void SelectPageWithId(zrNotebook* nb, int id)
{
    if (!nb) return;
    int found = -1;
    for (size_t i = 0; i < nb->GetPageCount(); ++i)
        if (nb->GetPage(i) && nb->GetPage(i)->GetId() == id) found = int(i);
    if (found >= 0 && nb->GetSelection() != found) nb->SetSelection(size_t(found));
}
}  // namespace

void zrApp::ShowMessages() { SelectPageWithId(mNotebook, ZRID_MESSAGES); }

void zrApp::ShowWarnings() { SelectPageWithId(mNotebook, ZRID_WARNINGS); }

void zrApp::ClearWarnings()
{
    if (mWarnings) mWarnings->Clear();
    warningState.current.clear();
    warningState.complete = true;
    if (mWarnSignal) mWarnSignal->HideWarnSignal();
}

void zrApp::DeferWarnings(bool defer) { mWarningDeferral += defer ? 1 : -1; }
