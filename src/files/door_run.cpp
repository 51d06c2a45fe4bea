// Starting doors (door_run.h): the drop files, the argument list (no shell ever reads it),
// and a stdio door's pipes or a socket door's loopback pair handed to the gateway's relay.
#include "files/door_run.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "core/log.h"
#include "core/settings.h"
#include "files/doors.h"
#include "files/drop_files.h"
#include "files/gateway.h"
#include "platform/clock.h"
#include "platform/tcp_connect.h"
#include "terminal/output.h"
#include "terminal/prompt.h"
#include "terminal/written_text.h"

namespace {
constexpr int kLoopbackConnectMs = 3000;
// The descriptor number a socket door finds its connection at (DOOR32.SYS line 2).
constexpr int kDoorSocketNumber = 3;
constexpr int kListenerKindDoor = 1001;

std::vector<std::string> CommandLine(const Node& node, const DoorDef& door,
                                     const std::string& program) {
    std::vector<std::string> argv = {program};
    for (std::string& word : DoorArguments(node, door.args)) argv.push_back(std::move(word));
    return argv;
}

// reason: why, when known ("/bin/x: No such file or directory").
void WouldntOpen(Node& node, const DoorDef& door, const std::string& kind,
                 const std::string& reason) {
    const std::string why = reason.empty() ? door.command : reason;
    PrintLine(node, "|12The door wouldn't open (" + WrittenText(why) + ").");
    LogLine("node " + std::to_string(node.number) + ": " + kind + door.id + " failed to start (" +
            why + ")");
    PressAKey(node, kStateDoors);
}

// Why a door's program can't start when it isn't found at all.
std::string NotFound(const DoorDef& door) {
    return door.command + ": no such program";
}

void NoSocket(Node& node) {
    PrintLine(node, "|12The door couldn't be given a socket.");
    PressAKey(node, kStateDoors);
}

// The server's end and the door's end of a fresh loopback connection; false when any step
// fails (every descriptor made so far is closed then).
bool LoopbackPair(int& serverEnd, int& doorEnd) {
    serverEnd = doorEnd = -1;
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0) return false;
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof sa;
    if (bind(listener, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 ||
        listen(listener, 1) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&sa), &len) != 0) {
        close(listener);
        return false;
    }
    serverEnd = ConnectTcpIpv4("127.0.0.1", ntohs(sa.sin_port), kLoopbackConnectMs);
    if (serverEnd >= 0) doorEnd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    close(listener);
    if (doorEnd < 0 && serverEnd >= 0) {
        close(serverEnd);
        serverEnd = -1;
    }
    return doorEnd >= 0;
}
}  // namespace

void RunSocketDoor(Node& node, const DoorDef& door) {
    int serverEnd = -1, doorEnd = -1;
    if (!LoopbackPair(serverEnd, doorEnd)) {
        NoSocket(node);
        return;
    }
    WriteDropFiles(node, kDoorSocketNumber);
    const std::string program = FindProgram(door.command);
    DoorChild child;
    if (program.empty()) child.failure = NotFound(door);
    const bool started =
        !program.empty() && StartSocketChild(CommandLine(node, door, program), door.dir, doorEnd,
                                             kDoorSocketNumber, child);
    close(doorEnd);  // only the door holds that end now
    const Connection connection = started ? AdoptConnectedSocket(serverEnd, kListenerKindDoor) : 0;
    if (!connection) {
        if (started) KillDoorProcess(child.pid);
        close(serverEnd);
        WouldntOpen(node, door, "socket door ", child.failure);
        return;
    }
    GatewayLink& link = GatewayLinks[node.number];
    ResetGatewayLink(link);
    link.state = 2;
    link.connection = connection;
    link.boardName = door.name;
    link.host = "door";
    link.done = true;
    link.startMs = TickMs();
    link.doorPid = child.pid;
    ClaimGatewayLink(link, node);
    node.passthrough = 1;
    node.state = kStatePassthrough;
    node.step = kStepNone;
    ClearScreen(node);
    LogLine("node " + std::to_string(node.number) + ": " + node.handle + " opened socket door " +
            door.id);
}

void RunDoor(Node& node, const std::string& id) {
    const DoorDef* door = nullptr;
    for (const DoorDef& d : DoorDefs) {
        if (d.id == id) {
            door = &d;
            break;
        }
    }
    if (!door || node.number <= 0 || node.number >= kNodeSlots) {
        GoToState(node, kStateDoors);
        return;
    }
    if (door->type == "socket") {
        RunSocketDoor(node, *door);
        return;
    }
    WriteDropFiles(node, 0);
    ClearScreen(node);
    const std::string program = FindProgram(door->command);
    DoorChild child;
    if (program.empty()) child.failure = NotFound(*door);
    if (program.empty() || !StartStdioChild(CommandLine(node, *door, program), door->dir, child)) {
        WouldntOpen(node, *door, "door ", child.failure);
        return;
    }
    AttachStdioDoor(node, child);
    LogLine("node " + std::to_string(node.number) + ": " + node.handle + " opened door " +
            door->id);
    node.vars["doorName"] = door->name;
    node.vars["quiet"] = "1";
    node.state = kStateDoor;
    node.step = kStepKey;
}
