// The sample game's line to keel-gameserver: a TcpNet (or, when the player's transport setting
// is "kcp", a UDPNet) to Const::ipUrl, both speaking the frame protocol with enciphered replies
// and the clients' own heartbeats. Every second a ping frame carries the send time and the
// server's enciphered echo of it gives the round-trip time shown in the lobby; a ping left
// unanswered for kLostAfterSeconds counts as a lost connection too (a KCP session has no other
// quick sign of a server that went away, and counts as connected only once the server has
// answered on it). A lost connection is shown and tried again every
// second until the server answers. After each connect the leaderboard is asked for and shown in
// the lobby's infinity scroll view. The line's state shows in the lobby and in the game's header.
//
// Log lines (tests read them): "game: connected to the game server (tcp)", "game: disconnected
// from the game server", "game: reconnected to the game server (tcp)", "game: leaderboard of N
// players", "game: leaderboard shows rank N first", "game: round trip N ms".
#include "apps/logic-sample/GameNet.h"

#include <fmt/format.h>

#include <cmath>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "apps/logic-sample/GameParts.h"
#include "engine/assets/ComponentRegistry.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/ui/Image.h"
#include "engine/ui/ScrollView.h"
#include "shell/core/Format.h"
#include "shell/frame/TaskHelper.h"
#include "shell/net/NetFrame.h"
#include "shell/net/TcpNet.h"
#include "shell/net/TcpNetUpdater.h"
#include "shell/net/UDPNet.h"
#include "shell/net/UDPNetUpdater.h"
#include "shell/startup/Const.h"
#include "shell/ui/InfinityScrollView.h"

namespace logic_sample {

using keel::engine::Log;

namespace {

constexpr int32_t kPingId = 20;
constexpr int32_t kLeaderboardId = 21;
constexpr double kLostAfterSeconds = 4;
constexpr float kRestingSpeed = 5;

std::vector<uint8_t> Frame(int32_t id, std::string_view payload) {
    std::vector<uint8_t> frame(keel::NetFrame::HeaderWidth + payload.size());
    keel::NetFrame::WriteInt32(static_cast<int32_t>(keel::NetFrame::IdWidth + payload.size()), frame.data());
    keel::NetFrame::WriteInt32(id, frame.data() + keel::NetFrame::LengthWidth);
    std::copy(payload.begin(), payload.end(), frame.begin() + keel::NetFrame::HeaderWidth);
    return frame;
}

double Now() { return keel::engine::Time::RealtimeSinceStartupAsDouble(); }

}  // namespace

GameNet::~GameNet() = default;

void GameNet::Start() {
    instance = this;
    board_ = Part<keel::InfinityScrollView>(GetSceneObject(), boardPath_);
    boardScroll_ = Part<keel::engine::ScrollView>(GetSceneObject(), boardPath_);
    if (board_) {
        board_->OnFill = [this](keel::engine::SceneObject* row, int32_t index) { FillRow(row, index); };
    }
    Show("未连接");
}

void GameNet::OnDestroy() {
    ping_.Cancel();
    retry_.Cancel();
    if (tcp_) tcp_->CloseAll();
    if (kcp_) kcp_->CloseAll();
    tcp_.reset();
    kcp_.reset();
}

void GameNet::Connect(std::string transport) {
    if (tcp_) tcp_->CloseAll();
    if (kcp_) kcp_->CloseAll();
    tcp_.reset();
    kcp_.reset();
    transport_ = std::move(transport);
    up_ = false;
    everUp_ = false;
    const std::string& url = keel::Const::ipUrl;
    const size_t colon = url.rfind(':');
    if (url.empty() || colon == std::string::npos) {
        Show("未配置游戏服务器");
        Log::Error("game: no game server address (Const.ipUrl)");
        return;
    }
    const std::string host = url.substr(0, colon);
    const int port = std::atoi(url.c_str() + colon + 1);
    keel::engine::Ref<GameNet> self = this;
    auto connected = [self] {
        if (self) self->OnConnected();
    };
    auto handlers = [self](auto& client) {
        client.OnDisconnected([self] {
            if (self) self->OnLost();
        });
        auto onPing = [self](const keel::Payload& payload) {
            if (self) self->OnPing(payload);
        };
        auto onBoard = [self](const keel::Payload& payload) {
            if (self) self->OnBoard(payload);
        };
        if constexpr (std::is_same_v<std::decay_t<decltype(client)>, keel::TcpNet>) {
            client.RegistFunc(kPingId, onPing);
            client.RegistFunc(kLeaderboardId, onBoard);
        } else {
            client.RegisterFunc(kPingId, onPing);
            client.RegisterFunc(kLeaderboardId, onBoard);
        }
    };
    Show("连接中…");
    if (transport_ == "kcp") {
        kcp_ = keel::UDPNet::NewInstance(host, port, GetSceneObject(), connected);
        handlers(*kcp_);
    } else {
        tcp_ = keel::TcpNet::NewInstance(host, port, GetSceneObject(), connected);
        handlers(*tcp_);
    }
    if (!ping_)
        ping_ = keel::TaskHelper::NewRoundTask(1000, [self](keel::TaskHelper::GameTaskCell&) {
            if (self) self->Ping();
        });
}

void GameNet::Send(int32_t id, std::string_view payload) {
    const auto frame = Frame(id, payload);
    if (tcp_) tcp_->SendDataToServer(frame);
    if (kcp_) kcp_->SendDataToServer(frame);
}

void GameNet::OnConnected() {
    up_ = true;
    lastReply_ = Now();
    RequestBoard();
    // A KCP session is "connected" as soon as its UDP socket is set up, server or not: it counts
    // once the server has answered.
    confirmed_ = false;
    if (!kcp_) Confirm();
}

void GameNet::Confirm() {
    confirmed_ = true;
    Log::Info(fmt::format("game: {} to the game server ({})", everUp_ ? "reconnected" : "connected", transport_));
    Show(everUp_ ? "已重新连接" : "已连接");
    everUp_ = true;
}

void GameNet::OnLost() {
    if (!up_ && retry_) return;  // a retry is already waiting
    if (up_ && confirmed_) Log::Info("game: disconnected from the game server");
    up_ = false;
    rtt_.reset();
    Show("连接断开 · 重连中…");
    keel::engine::Ref<GameNet> self = this;
    retry_ = keel::TaskHelper::NewTask(1000, [self] {
        if (!self) return;
        if (self->tcp_)
            self->tcp_->Reconnect([self] {
                if (self) self->OnConnected();
            });
        if (self->kcp_)
            self->kcp_->Reconnect([self] {
                if (self) self->OnConnected();
            });
    });
}

void GameNet::Ping() {
    if (!up_) return;
    if (Now() - lastReply_ > kLostAfterSeconds) {
        // The server stopped answering: the connection is closed and tried again.
        if (tcp_) tcp_->CloseAll();
        if (kcp_) kcp_->CloseAll();
        OnLost();
        return;
    }
    Send(kPingId, fmt::format("{:.6f}", Now()));
}

void GameNet::OnPing(const keel::Payload& payload) {
    if (!payload) return;
    lastReply_ = Now();
    if (!confirmed_) Confirm();
    const std::string sent(payload.begin(), payload.end());
    const double rtt = (Now() - std::atof(sent.c_str())) * 1000;
    rtt_ = rtt;
    Show(fmt::format("延迟 {} ms", std::lround(rtt)));
    if (!loggedRtt_) {
        loggedRtt_ = true;
        Log::Info(fmt::format("game: round trip {} ms", std::lround(rtt)));
    }
}

void GameNet::RequestBoard() {
    Send(kLeaderboardId,
         nlohmann::json{{"name", playerName.empty() ? "Guest" : playerName}, {"score", Wallet::BestRound()}}.dump());
}

void GameNet::OnBoard(const keel::Payload& payload) {
    lastReply_ = Now();
    if (!confirmed_) Confirm();
    const auto parsed = nlohmann::json::parse(payload.begin(), payload.end(), nullptr, false);
    if (!parsed.is_object() || !parsed.contains("board") || !parsed["board"].is_array()) {
        Log::Warning("game: the leaderboard could not be read");
        return;
    }
    rows_.Clear();
    for (const auto& entry : parsed["board"]) {
        rows_.Add({entry.value("rank", 0), entry.value("name", std::string()), entry.value("score", int64_t{0}),
                   entry.value("you", false)});
    }
    Log::Info(fmt::format("game: leaderboard of {} players", rows_.size));
    if (board_) board_->Setup(rows_.size);
}

void GameNet::FillRow(keel::engine::SceneObject* row, int32_t index) const {
    if (row == nullptr || index < 0 || index >= rows_.size) return;
    const Row& r = rows_[index];
    SetLabel(*row, "txtRank", fmt::format("{}", r.rank));
    SetLabel(*row, "txtName", r.you ? r.name + " (你)" : r.name);
    SetLabel(*row, "txtScore", keel::UtilsExtend::NumShowChinese(r.score));
    if (auto* image = row->GetComponent<keel::engine::Image>())
        image->SetColor(r.you ? keel::engine::Color(0.55F, 0.42F, 0.12F)
                              : (index % 2 == 0 ? keel::engine::Color(0.17F, 0.21F, 0.30F)
                                                : keel::engine::Color(0.15F, 0.18F, 0.26F)));
}

void GameNet::Show(const std::string& state) const {
    const std::string name = transport_ == "kcp" ? "KCP" : "TCP";
    SetLabel(GetSceneObject(), statusPath_, fmt::format("{} · {}", name, state));
    SetLabel(GetSceneObject(), hudPath_, fmt::format("{} · {}", name, state));
}

void GameNet::Update() {
    if (!board_ || !boardScroll_ || rows_.size == 0) return;
    const int32_t first = board_->GetCurrentIndex();
    if (first == loggedFirst_ || std::abs(boardScroll_->Velocity().y) > kRestingSpeed) return;
    loggedFirst_ = first;
    Log::Info(fmt::format("game: leaderboard shows rank {} first", first + 1));
}

void GameNet::Deserialize(const nlohmann::json& fields) {
    boardPath_ = fields.value("board", boardPath_);
    statusPath_ = fields.value("status", statusPath_);
    hudPath_ = fields.value("hud", hudPath_);
}

namespace {
[[maybe_unused]] const bool kRegistered = [] {
    keel::engine::ComponentRegistry::Global().Register<GameNet>("GameNet");
    return true;
}();
}  // namespace

}  // namespace logic_sample
