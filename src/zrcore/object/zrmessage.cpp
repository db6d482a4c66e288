/*
 * Sends messages through a tree of objects, with the order of the walk and the choice of receivers
 * written in the message's text. Deliver reads both from the text, marks the sender and starts
 * sendMessage1, which hands the message to OnMessage where the object qualifies and offers an
 * event to OnDeclareChildren. Each child declared to that event gets sendMessage1 with the same
 * mode, receivers and message, and so the walk descends. A message owns its copy of the text,
 * while data, extra and sender are plain pointers that it never frees.
 */
#include "zrcore/object/zrmessage.h"

#include <cctype>
#include <climits>
#include <complex>
#include <cstring>
#include <string>

#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrlist.h"
#include "zrcore/object/zrnumbertext.h"

namespace {

// The caller owns the result and frees it with delete[]. Null stays null, so a message without
// text remains distinct from one with empty text.
char* CopyText(const char* s)
{
    if (!s) return nullptr;
    const size_t n = std::strlen(s);
    char* c = new char[n + 1];
    std::memcpy(c, s, n + 1);
    return c;
}

}  // namespace

// ---------------------------------------------------------------- ZRMessage

ZRMessage::ZRMessage() : sender(nullptr), text(nullptr), kind(0), data(nullptr), extra(nullptr) {}

ZRMessage::ZRMessage(const char* aText, int aKind, void* aData, void* aExtra)
    : sender(nullptr), text(CopyText(aText)), kind(aKind), data(aData), extra(aExtra)
{}

ZRMessage::ZRMessage(const ZRMessage& o)
    : sender(o.sender), text(CopyText(o.text)), kind(o.kind), data(o.data), extra(o.extra)
{}

ZRMessage& ZRMessage::operator=(const ZRMessage& o)
{
    if (this == &o) return *this;
    // The copy is made before the old text is freed, so if the allocation throws, this message is
    // unchanged.
    char* t = CopyText(o.text);
    delete[] text;
    text = t;
    sender = o.sender;
    kind = o.kind;
    data = o.data;
    extra = o.extra;
    return *this;
}

ZRMessage::~ZRMessage() { delete[] text; }

void ZRMessage::Init(const char* aText, int aKind, void* aData, void* aExtra)
{
    char* t = CopyText(aText);  // aText may be our own text
    delete[] text;
    text = t;
    sender = nullptr;
    kind = aKind;
    data = aData;
    extra = aExtra;
}

// ---------------------------------------------------------------- the walk

ZRString zrReceiversOfText(const char* text)
{
    // A text without "RECEIVERS:" addresses everyone through "*". From
    // "SEARCHMODE:2;RECEIVERS:A,-B;" the result is "A,-B"; without the closing semicolon the list
    // runs to the end of the text.
    if (!text || !*text) return ZRString("");
    const char* r = std::strstr(text, "RECEIVERS:");
    if (!r) return ZRString("*");
    r += std::strlen("RECEIVERS:");
    const char* end = std::strchr(r, ';');
    return end ? ZRString(r, static_cast<int>(end - r)) : ZRString(r);
}

bool DepTreeMessageEvent::IsEqual(const DepTreeEvent& other) const
{
    // The kind must be compared first, because the cast below relies on it.
    if (other.kind != kind) return false;
    const ZRMessage* a = message;
    const ZRMessage* b = static_cast<const DepTreeMessageEvent&>(other).message;
    if (!a || !b) return a == b;
    return a->kind == b->kind && a->data == b->data && a->extra == b->extra && a->sender == b->sender;
}

// The recursive step of the walk: the child runs its own sendMessage1 and in turn declares its
// children. A null child is skipped.
void DepTreeMessageEvent::DeclareChild(ZRObject* child)
{
    if (child && message) child->sendMessage1(mode, receivers, *message);
}

void DepTreeMessageEvent::Walk(ZRObject& object, int mode, const char* receivers, ZRMessage& message)
{
    object.sendMessage1(mode, receivers, message);
}

void DepTreeMessageEvent::BaseOnMessage(ZRObject& receiver, ZRMessage& m)
{
    switch (m.kind) {
        case ZRMSG_CALL:
            if (m.data) reinterpret_cast<zrMessageFunction>(m.data)(m, &receiver);
            break;
        case ZRMSG_COLLECT:
            if (m.data) {
                List<ZRObject*>& list = *static_cast<List<ZRObject*>*>(m.data);
                // An object may be reached more than once in a walk; the scan keeps it in the list
                // a single time, at its first position.
                for (int i = 1; i <= list.size(); ++i)
                    if (list[i] == &receiver) return;
                list.append(&receiver);
            }
            break;
        case ZRMSG_RESET:
            receiver.ResetTop();
            break;
        default:
            break;
    }
}

// A SEARCHMODE in the text overrides defaultMode. getParameters reports failure only through the
// error state, hence the zrerr() test before anything is sent. The local receivers string must
// outlive the walk, which uses its characters.
void DepTreeMessageEvent::Deliver(ZRObject& sender, ZRMessage& message, int defaultMode)
{
    int mode = defaultMode;
    ZRObject::getParameters(message.text, &mode);
    if (zrerr()) return;
    const ZRString receivers = zrReceiversOfText(message.text);
    message.sender = &sender;
    sender.sendMessage1(mode, receivers.Chars(), message);
}

void DepTreeMessageEvent::BaseResetAll(ZRObject& sender, const char* text)
{
    ZRMessage m(text, ZRMSG_RESET, nullptr, nullptr);
    // Mode 2 resets children before their parent, unless the text names another mode.
    Deliver(sender, m, 2);
}

// ---------------------------------------------------------------- ZRObject

void ZRObject::sendMessage(ZRMessage& message) { DepTreeMessageEvent::Deliver(*this, message, 1); }

void ZRObject::sendMessage(const char* text, int kind, void* data, void* extra)
{
    ZRMessage m(text, kind, data, extra);
    DepTreeMessageEvent::Deliver(*this, m, 1);
}

void ZRObject::sendMessage1(int mode, const char* receivers, ZRMessage& message)
{
    DepTreeMessageEvent e(&message, receivers, mode);
    // Mode 1 handles the object before its children, mode 2 after them, and mode 3 leaves the
    // children out. The receiver test guards only the object's own OnMessage: in modes 1 and 2 the
    // children are visited even if it does not match.
    switch (mode) {
        case 1:
            if (IsReceiver(receivers, this)) OnMessage(message);
            OnDeclareChildren(e);
            break;
        case 2:
            OnDeclareChildren(e);
            if (IsReceiver(receivers, this)) OnMessage(message);
            break;
        case 3:
            if (IsReceiver(receivers, this)) OnMessage(message);
            break;
        default:
            ZRCODEERROR("ZRObject::sendMessage1");
            break;
    }
}

// Leaves *mode untouched if the text has no SEARCHMODE or the value is refused, so the caller's
// default survives. The semicolon is required: "SEARCHMODE:2;" sets 2, "SEARCHMODE:2" is an error.
void ZRObject::getParameters(const char* text, int* mode)
{
    if (!text) return;
    const char* s = std::strstr(text, "SEARCHMODE:");
    if (!s) return;
    s += std::strlen("SEARCHMODE:");
    const char* end = std::strchr(s, ';');
    if (!end || end == s) {
        zrStringError("ZRString", "invalid index");
        ZRCODEERROR("parse error in getParameters");
        return;
    }
    // Refuses a sign, a blank or a name before the number parser sees it. The cast matters because
    // isdigit is undefined for negative char values.
    if (!std::isdigit(static_cast<unsigned char>(*s))) {
        ZRCODEERROR("parse error in getParameters");
        return;
    }
    // The mode is a whole number by the rule of every count: a value past
    // the int's range, or text after the number, is refused, never wrapped
    // or cut into another mode.
    const std::string part(s, end);
    std::complex<double> v;
    ZRString why;
    if (zrNumberText("SEARCHMODE", part.c_str(), nullptr, ZRNUM_WHOLE, 0, INT_MAX, v, &why) != ZRNUM_OK) {
        const std::string refusal = std::string("parse error in getParameters: ") + why.Chars();
        ZRCODEERROR(refusal.c_str());
        return;
    }
    if (mode) *mode = static_cast<int>(v.real());
}

// The first name that matches decides, and "*" only sets the answer used when none does. With
// "*,-A" an object of kind A is refused and others are accepted; with "A,-B" an object of both
// kinds is accepted, as A comes first.
bool ZRObject::IsReceiver(const char* receivers, ZRObject* object)
{
    if (!receivers || !*receivers) return true;
    char buf[1000];
    std::strncpy(buf, receivers, sizeof buf - 1);
    // strncpy writes no terminator when the source fills the space. The copy is needed because the
    // scan cuts the list apart in place.
    buf[sizeof buf - 1] = '\0';

    bool answer = false;
    char* p = buf;
    while (*p) {
        char* tok = p;
        char* comma = std::strchr(p, ',');
        if (comma) {
            *comma = '\0';
            p = comma + 1;
        } else {
            p += std::strlen(p);
        }
        while (*tok == ' ' || *tok == '\t') ++tok;
        if (!*tok) continue;
        if (std::strcmp(tok, "*") == 0) {
            answer = true;
            continue;
        }
        bool negative = false;
        if (*tok == '-') {
            negative = true;
            ++tok;
        }
        bool match;
        // MAINTYPE(X) demands that the class name equal X, while a bare name asks IsKindOf. The
        // minus is already stripped, so "-MAINTYPE(X)" works too.
        if (std::strncmp(tok, "MAINTYPE(", 9) == 0) {
            char* name = tok + 9;
            char* close = std::strchr(name, ')');
            if (close) *close = '\0';
            match = object && std::strcmp(object->getClassName(), name) == 0;
        } else {
            match = object && object->IsKindOf(static_cast<const char*>(tok));
        }
        if (match) return !negative;
    }
    return answer;
}
