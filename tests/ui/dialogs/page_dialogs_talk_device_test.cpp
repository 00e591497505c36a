// A talk-device click on a station button whose station id is empty: the error signal goes to the link
// thread, no dialog opens, and the window's talk-device buttons and command are released all the same.
#include "page_dialogs_links.h"
#include "talk_dialog_fixture.h"

#include "foundation/message_codes.h"
#include "ui/dialogs/page_dialogs.h"

#include <algorithm>
#include <cstring>

namespace ui::testing {
namespace {

TEST_F(TalkDialogFixture, StationButtonWithoutStationSoundsTheErrorAndOpensNothing) {
  PageDialogsLinks links(timers, linkQueue);
  PageDialogs dialogs(&mainWindow, services(), {}, links.soundChannels, devices);
  dialogs.Create();
  std::vector<std::string> window;
  TalkDeviceWindow hooks;
  hooks.releaseTalkDeviceButtons = [&] { window.push_back("release"); };
  hooks.uncheckTalkDeviceCommand = [&] { window.push_back("uncheck"); };
  dialogs.SetTalkDeviceWindow(hooks);
  foundation::USER_REQUEST_MSG request{};
  request.property.isStation = 1;
  foundation::LINK_MSG msg;
  msg.code = foundation::GUI_BUTTON_TALK_DEVICE;
  msg.size = sizeof request;
  msg.data = std::make_unique<std::byte[]>(sizeof request);
  std::memcpy(msg.data.get(), &request, sizeof request);

  dialogs.Button_SelectTalkDevice(msg);

  EXPECT_FALSE(dialogs.RadioMode().IsShown());
  EXPECT_FALSE(dialogs.InternalMode().IsShown());
  const std::vector<PostedRecord> records = posted();
  EXPECT_EQ(std::count_if(records.begin(), records.end(),
                          [](const PostedRecord& r) { return r.code == foundation::PLAY_ERROR_SOUND; }),
            1);
  EXPECT_EQ(window, (std::vector<std::string>{"release", "uncheck"}));
}

}  // namespace
}  // namespace ui::testing
