// Publishing a command whose body is a small function of the command object.
//
//   zrPublishCommand(this, "close", "(): close the project",
//                    [](zrProject* n, ZRCommandArgList& a) -> ZRCommandElt { ... });
//
// The body is a lambda without captures: one static command instance serves
// every object of the class (the object arrives through the argument list),
// so a body that held state would leak it from one object into the next.
// Each lambda has a type of its own, hence an instance of its own.
#ifndef ZRCORE_OBJECT_ZRCOMMANDBIND_H
#define ZRCORE_OBJECT_ZRCOMMANDBIND_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

#include <type_traits>
#include <utility>
#include <vector>

#include "zrcore/object/zrcommandfn.h"
#include "zrcore/object/zrobject.h"

template <class Obj, class Body>
class ZRBoundCommand final : public ZRCommandFNClass {
public:
    explicit ZRBoundCommand(Body body) : mBody(body) {}
    ZRBoundCommand(Body body, std::vector<ZRArgRule> rules) : ZRCommandFNClass(std::move(rules)), mBody(body) {}
    ZRCommandElt Invoke(ZRCommandArgList& args) override
    {
        return mBody(static_cast<Obj*>(args.getCommandObject()), args);
    }

private:
    Body mBody;
};

// Publishes body under name on self; self is the command object the body
// receives, so it is passed with its own static type (a base-class this of
// a multiply derived object would point elsewhere).
template <class Obj, class Body>
void zrPublishCommand(Obj* self, const char* name, const char* description, Body body)
{
    static_assert(std::is_empty<Body>::value, "a command body captures nothing: one instance serves every object");
    static ZRBoundCommand<Obj, Body> command(body);
    self->PublishObj(name, command, description, false, nullptr, self, 0, nullptr, nullptr, nullptr);
}

// The same for a command that declares its arguments: their count and each
// one's kind and range, checked before body runs (zrCheckCommandCall).
//   zrPublishCommand(this, "copysubelt", "(posn1,posn2,...): ...",
//                    {zrarg::Position(count, "element").Repeats()}, body);
template <class Obj, class Body>
void zrPublishCommand(Obj* self, const char* name, const char* description, std::vector<ZRArgRule> rules, Body body)
{
    static_assert(std::is_empty<Body>::value, "a command body captures nothing: one instance serves every object");
    static ZRBoundCommand<Obj, Body> command(body, std::move(rules));
    self->PublishObj(name, command, description, false, nullptr, self, 0, nullptr, nullptr, nullptr);
}

// The same for a body that is a member function of the command object:
//   zrPublishCommand<&ZRShape::CmdSetSize>(this, "setSize", "( width, height ): ...");
template <auto Method, class Obj>
void zrPublishCommand(Obj* self, const char* name, const char* description)
{
    zrPublishCommand(self, name, description,
                     [](Obj* obj, ZRCommandArgList& args) -> ZRCommandElt { return (obj->*Method)(args); });
}

ZRCORE_API_END
#endif
