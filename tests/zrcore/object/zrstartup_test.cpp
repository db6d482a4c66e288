#include "zrcore/object/zrstartup.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrevent.h"
#include "zrcore/object/zrnamedvar.h"
#include "zrcore/object/zrobject.h"
#include "zrcore/object/zrsfhandler.h"
#include "zrcore/object/zrupdatable.h"

namespace {

TEST(Startup, StateRightAfterTheLoad)
{
    EXPECT_TRUE(zrCoreStarted());
    EXPECT_NE(zrCoreDLLInstanceHandle, nullptr);

    // Event ids of the core and of the name spaces, in allocation order.
    EXPECT_EQ(ZREVT_START_PROP_CHANGES, 1);
    EXPECT_EQ(ZREVT_DELETING, 10);
    EXPECT_EQ(ZREVT_MOVED_DOWN, 13);
    EXPECT_EQ(ZREVT_NAME_SPACE_VARIABLE_WILL_CHANGE, 14);
    EXPECT_EQ(ZREVT_NAME_SPACE_VARIABLE_CHANGED, 15);
    EXPECT_GE(zrEventIDServer::msCurrentEventID, 15);

    // The object model's records, registered in this order.
    ASSERT_EQ(FindClass("ZRObject"), &ZRObject::cinfo_ZRObject);
    EXPECT_EQ(ZRObject::cinfo_ZRObject.next, &Checkable::cinfo_Checkable);
    EXPECT_EQ(Checkable::cinfo_Checkable.next, &Updatable::cinfo_Updatable);
    EXPECT_EQ(zrCreateDynamicObject("ZRObject"), nullptr);
    EXPECT_TRUE(Updatable::cinfo_Updatable.IsKindOf(&ZRObject::cinfo_ZRObject));

    // The loading thread is the main thread, with a clear record.
    EXPECT_TRUE(zrIsMainThread());
    EXPECT_EQ(static_cast<int>(zrerr()), 0);
    bool workerIsMain = true;
    std::thread t([&] { workerIsMain = zrIsMainThread(); });
    t.join();
    EXPECT_FALSE(workerIsMain);

    // Unit texts as loaded; the cache directory is empty until named.
    EXPECT_EQ(zrMicronsString.Length(), 2u);
    EXPECT_EQ(zrMuString.Length(), 1u);
    EXPECT_TRUE(SFHandler::getCacheDir().Empty());

    // Running the start-up again changes nothing.
    const int ids = zrEventIDServer::msCurrentEventID;
    zrCoreStartup();
    EXPECT_EQ(zrEventIDServer::msCurrentEventID, ids);
    void* handle = zrCoreDLLInstanceHandle;
    EXPECT_EQ(zrCoreEntry(handle, ZR_THREAD_ATTACH), 1);
    EXPECT_EQ(zrCoreDLLInstanceHandle, handle);
}

}  // namespace
