// Messages delivered along the declared object tree.
//
// A message goes to an object and to everything it declares in
// OnDeclareChildren.  Its text steers the walk: "SEARCHMODE:n;" (1 pre-order,
// 2 post-order, 3 the object alone) and "RECEIVERS:list;" (comma-separated
// class names; "*" everybody, "-X" not X, "MAINTYPE(X)" exactly X; the first
// token that matches decides).
#ifndef ZRCORE_OBJECT_ZRMESSAGE_H
#define ZRCORE_OBJECT_ZRMESSAGE_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

#include <cstdint>

#include "zrcore/base/zrstring.h"
#include "zrcore/object/zrobject.h"

class ZRMessage {
public:
    ZRMessage();
    ZRMessage(const char* aText, int aKind, void* aData, void* aExtra);
    ZRMessage(const ZRMessage& other);
    ZRMessage& operator=(const ZRMessage& other);
    virtual ~ZRMessage();

    // Sender null; the text is copied (null stays null).
    void Init(const char* aText, int aKind, void* aData, void* aExtra);

    ZRObject* sender;  // set by the delivery (and by progress reports)
    char* text;        // owned copy, or null
    int32_t kind;
    void* data;   // kind-dependent, not owned
    void* extra;  // kind-dependent, not owned
};

// Message kinds the base classes know.
enum {
    ZRMSG_CALL = 1,         // data: void (*)(ZRMessage&, ZRObject*)
    ZRMSG_COLLECT = 2,      // data: List<ZRObject*>*
    ZRMSG_OUT_OF_DATE = 3,  // data: bool*, ORed
    ZRMSG_RESET = 4,        // ResetTop
    ZRMSG_PROGRESS = 5,     // data: progress callback, extra: its data
    ZRMSG_UNCHANGED = 6,    // progress reports 6 .. 10, never walked
    ZRMSG_EVALUATED = 7,
    ZRMSG_LOADED = 8,
    ZRMSG_NOT_RECEIVER = 9,
    ZRMSG_FAILED = 10
};

typedef void (*zrMessageFunction)(ZRMessage& message, ZRObject* receiver);

// Kind 1 of DepTreeEvent: passes a message walk on to each declared child.
class DepTreeMessageEvent : public DepTreeEvent {
public:
    DepTreeMessageEvent(ZRMessage* aMessage, const char* aReceivers, int aMode)
        : DepTreeEvent(1), message(aMessage), receivers(aReceivers), mode(aMode)
    {}
    // Same kind, and messages of the same kind, data, extra and sender.
    bool IsEqual(const DepTreeEvent& other) const override;
    void DeclareChild(ZRObject* child) override;

    ZRMessage* message;
    const char* receivers;  // the parsed list
    int32_t mode;

    // What the object base does with a message and with ResetAll; the
    // ZRObject members of those names hand over to these.
    static void BaseOnMessage(ZRObject& receiver, ZRMessage& message);
    static void BaseResetAll(ZRObject& sender, const char* text);
    // Delivery with a given default search mode (1 sendMessage, 2 ResetAll).
    static void Deliver(ZRObject& sender, ZRMessage& message, int defaultMode);
    // The walk itself, for the loop task that delivers to many children.
    static void Walk(ZRObject& object, int mode, const char* receivers, ZRMessage& message);
};

// The receivers list of a message text: empty for a null or empty text, "*"
// for a text without "RECEIVERS:", else what follows the first "RECEIVERS:"
// up to the next ";" (or the end).
ZRString zrReceiversOfText(const char* text);

ZRCORE_API_END
#endif
