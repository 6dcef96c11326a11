#pragma once
// The sample game's connection to keel-gameserver (see GameNet.cpp).
#include <cstdint>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "shell/core/BetterList.h"
#include "shell/frame/TaskHelper.h"

namespace keel {
class TcpNet;
class UDPNet;
class Payload;
class InfinityScrollView;
namespace engine {
class ScrollView;
class SceneObject;
}  // namespace engine
}  // namespace keel

namespace logic_sample {

class GameNet : public keel::engine::Component {
public:
    ~GameNet() override;
    static inline keel::engine::Ref<GameNet> instance;

    // Connects over "tcp" or "kcp", closing an earlier connection.
    void Connect(std::string transport);
    // Asks for the leaderboard with the player's name and best round.
    void RequestBoard();
    bool Up() const { return up_; }
    std::optional<double> RoundTripMs() const { return rtt_; }

    // "board": path of the leaderboard's InfinityScrollView; "status" and "hud": paths of the
    // labels that show the line's state (lobby, game).
    void Deserialize(const nlohmann::json& fields);
    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    struct Row {
        int rank = 0;
        std::string name;
        int64_t score = 0;
        bool you = false;
    };
    void Send(int32_t id, std::string_view payload);
    void OnConnected();
    void Confirm();
    void OnLost();
    void Ping();
    void OnPing(const keel::Payload& payload);
    void OnBoard(const keel::Payload& payload);
    void FillRow(keel::engine::SceneObject* row, int32_t index) const;
    void Show(const std::string& state) const;

    std::string boardPath_ = "Lobby/BoardCard/Board";
    std::string statusPath_ = "Lobby/ProfileCard/txtNet";
    std::string hudPath_ = "txtNetHud";
    std::string transport_ = "tcp";
    std::unique_ptr<keel::TcpNet> tcp_;
    std::unique_ptr<keel::UDPNet> kcp_;
    keel::TaskHelper::TaskRef ping_;
    keel::TaskHelper::TaskRef retry_;
    bool up_ = false;
    bool everUp_ = false;
    bool confirmed_ = false;  // the server has answered on this connection
    bool loggedRtt_ = false;
    double lastReply_ = 0;
    std::optional<double> rtt_;
    // Refilled on every reply: the list's arrays come back from its pool, so a refresh allocates
    // no new array.
    keel::BetterList<Row> rows_;
    keel::engine::Ref<keel::InfinityScrollView> board_;
    keel::engine::Ref<keel::engine::ScrollView> boardScroll_;
    int32_t loggedFirst_ = -1;
};

}  // namespace logic_sample
