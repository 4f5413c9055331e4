#pragma once
// One server of the LAN list: shows the server's host, and a press chooses it and opens the
// client password panel (once per button).
#include <cstdint>
#include <memory>
#include <string>

#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"

namespace gh {

class AudioSource;
class MainMenu;
class Text;
struct AudioClip;

class ServerConnectButton : public Component {
public:
    uint64_t serverID = 0;
    std::string hostName;
    Ref<MainMenu> mainMenu;
    Ref<Text> ButtonLabel;
    Ref<AudioSource> thisAudioSource;
    std::shared_ptr<const AudioClip> ButtonHighlight;
    std::shared_ptr<const AudioClip> ButtonClick;

    void OnBegin() override;
    void OnClick();
    void OnHover();
};

}  // namespace gh
