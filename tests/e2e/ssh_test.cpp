// The SSH server against OpenSSH's own client: host key, password and key log-ons, the names
// that meet the login screen, ciphers, refused algorithms and requests, re-keying.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "e2e/ssh_client.h"
#include "platform/clock.h"
#include "platform/process.h"
#include "support/board_db.h"
#include "support/e2e_caller.h"

namespace {

struct SshBoard {
    Board board;
    int sshPort = 0;

    // A board with alice (id 2) and, on the SSH port, a free port of its own.
    // more: further seeding, done while the board is stopped.
    bool Start(const std::string& extraIni = "",
               const std::function<void(BoardDb&)>& more = nullptr) {
        // Chosen before seeding, since the settings file written during seeding has to name it.
        sshPort = FreeTcpPort();
        return board.StartSeeded(
            [&](BoardDb& db) {
                db.User(2, "Alice", 50);
                if (more) more(db);
                WriteMinimalIni(board.dir.path,
                                {{"telnet_port", board.port}, {"ssh_port", sshPort}}, extraIni);
            },
            extraIni);
    }
    const std::string& Dir() const { return board.dir.path; }
    std::vector<std::string> Ssh(const std::string& user,
                                 const std::vector<std::string>& extra = {}) {
        return SshArgs(Dir(), sshPort, user, extra);
    }
    // sshpass runs the ssh command that follows it and types the password at its prompt. Public
    // keys are turned off so that no key of the account running the tests can log in first and
    // make the password check meaningless.
    std::vector<std::string> SshWithPassword(const std::string& user, const std::string& password,
                                             const std::vector<std::string>& extra = {}) {
        std::vector<std::string> args = {"sshpass", "-p", password};
        std::vector<std::string> more = {"-o", "PubkeyAuthentication=no"};
        more.insert(more.end(), extra.begin(), extra.end());
        for (const std::string& a : Ssh(user, more)) args.push_back(a);
        return args;
    }
    // A new ed25519 key pair at <dir>/name (no passphrase); its public line.
    std::string MakeKey(const std::string& name) {
        const std::string path = Dir() + "/" + name;
        // The comment name@test ends up in the public line, and a test looks for it on the
        // settings screen. A failed run gives an empty string, which the callers check for.
        if (RunProcessAndWait({"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-C", name + "@test",
                               "-f", path}) != 0)
            return "";
        // The line end is taken off because the test types this line at a prompt and sends its own
        // Enter.
        std::string line = ReadTextFile(path + ".pub");
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        return line;
    }
};

const std::map<std::string, std::string> kTerm = {{"TERM", "xterm"}};

// With fromStdin the first argument is a shell command whose output holds the fingerprint;
// otherwise it is the path of a public key file. No fingerprint in the output gives an empty
// string.
std::string Fingerprint(const std::string& keyscanOrPub, bool fromStdin) {
    std::string out;
    if (fromStdin)
        RunProcessAndWait({"sh", "-c", keyscanOrPub}, &out);
    else
        RunProcessAndWait({"ssh-keygen", "-lf", keyscanOrPub}, &out);
    size_t at = out.find("SHA256:");
    if (at == std::string::npos) return "";
    // ssh-keygen prints the key size, the fingerprint, the comment and the type, parted by spaces,
    // so the cut runs from SHA256: to the next space.
    return out.substr(at, out.find(' ', at) - at);
}

TEST(SshE2e, HostKeyIsKeptOwnerOnlyAndMatchesItsFingerprint) {
    SshBoard b;
    ASSERT_TRUE(b.Start());
    const std::string log = b.board.Log();
    const size_t at = log.find("ssh: host key SHA256:");
    ASSERT_NE(at, std::string::npos) << log;
    // "ssh: host key " is 14 characters long, so the text begins at SHA256: and runs to the end of
    // the line.
    std::string logged = log.substr(at + 14, log.find('\n', at) - at - 14);
    if (!logged.empty() && logged.back() == '\r') logged.pop_back();
    // Asks the running server for its key over the network, so the logged fingerprint is compared
    // with what clients really get.
    const std::string scanned =
        Fingerprint("ssh-keyscan -t ed25519 -p " + std::to_string(b.sshPort) +
                        " 127.0.0.1 2>/dev/null | ssh-keygen -lf -",
                    true);
    EXPECT_EQ(scanned, logged);
    struct stat st {};
    ASSERT_EQ(stat((b.Dir() + "/data/ssh_host_ed25519.pem").c_str(), &st), 0);
    // The lower nine bits are the permissions: the owner may read and write, and nobody else may
    // do anything.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The same key after a restart, without a new one being made.
    ASSERT_EQ(b.board.Stop(), 0);
    // Starts on the same folder with no seeding in between, so the key file from the first run is
    // still there.
    b.board.server = StartServer(b.Dir());
    // The log still holds the line of the first start, so the same fingerprint has to appear
    // twice. The line about making a key must stay at one.
    ASSERT_TRUE(WaitForLogCount(b.Dir(), "ssh: host key " + logged, 2, 10000)) << b.board.Log();
    EXPECT_EQ(CountOf(b.board.Log(), "ssh: made a host key in "), 1);
}

TEST(SshE2e, HandleByPasswordLogsInAndOtherNamesMeetTheLoginScreen) {
    SshBoard b;
    ASSERT_TRUE(b.Start());
    {
        // Each call has a block of its own: the child is killed at its end, before the next one
        // starts.
        ChildProgram ssh;
        ASSERT_TRUE(ssh.Start(b.SshWithPassword("alice", kCallerPassword), kTerm));
        EXPECT_TRUE(ssh.WaitFor("Hello, Alice!", 15000)) << ssh.seen;
        // With the password checked by SSH itself, the board must not ask for the handle again.
        EXPECT_EQ(ssh.seen.find("Your handle: "), std::string::npos);
    }
    // There is only a pipe behind ssh and no real terminal to measure, yet the call has to show up
    // with a usable size.
    EXPECT_TRUE(WaitForLogLine(b.Dir(), "(ssh, xterm 80x24)", 3000)) << b.board.Log();
    {
        ChildProgram ssh;
        ASSERT_TRUE(ssh.Start(b.SshWithPassword("alice", "not it"), kTerm));
        EXPECT_TRUE(ssh.WaitFor("Permission denied", 15000)) << ssh.seen;
    }
    EXPECT_TRUE(WaitForLogLine(b.Dir(), "ssh: wrong password for alice from 127.0.0.1", 3000));
    // BatchMode keeps ssh from asking for anything, so these names get through only if the server
    // lets them in without a password. They then have to say who they are on the login screen.
    for (const char* user : {"guest", "nobody_here", "NEW"}) {
        ChildProgram ssh;
        ASSERT_TRUE(ssh.Start(b.Ssh(user, {"-o", "BatchMode=yes"}), kTerm));
        EXPECT_TRUE(ssh.WaitFor("Your handle: ", 15000)) << user << "\n" << ssh.seen;
    }
}

TEST(SshE2e, KeyPastedOnTheSettingsScreenLogsIn) {
    SshBoard b;
    ASSERT_TRUE(b.Start());
    const std::string line = b.MakeKey("key1");
    ASSERT_FALSE(line.empty());
    // A second valid key that is never added to the account, for the refusal at the end.
    ASSERT_FALSE(b.MakeKey("other").empty());
    const std::string fingerprint = Fingerprint(b.Dir() + "/key1.pub", false);
    // "SHA256:" is 7 characters, and a 32-byte hash in base64 without padding is 43, which makes
    // 50.
    ASSERT_EQ(fingerprint.size(), 50u) << fingerprint;

    Caller alice;
    ASSERT_TRUE(alice.Connect(b.board.port, Probes::kXterm));
    ASSERT_TRUE(alice.LogOn("Alice"));
    ASSERT_TRUE(alice.Answer("S", "Settings \xc2\xbb "));
    ASSERT_TRUE(alice.Answer("K", "Enter to go back: "));
    ASSERT_TRUE(alice.Answer(line + "\r", "Added."));
    ASSERT_TRUE(alice.Answer(" ", "Enter to go back: "));
    // Only the first 30 of the 50 characters are looked for, so the screen may shorten the
    // fingerprint.
    EXPECT_NE(alice.Screen().find(fingerprint.substr(0, 30)), std::string::npos) << alice.Screen();
    EXPECT_NE(alice.Screen().find("key1@test"), std::string::npos);
    EXPECT_TRUE(WaitForLogLine(b.Dir(), "node 1: Alice added an SSH key", 2000));

    // Leaves the named key as the only way in: both password methods are off, and IdentitiesOnly
    // keeps keys from a running agent out. With -v ssh reports "Server accepts key", which the
    // checks below look for.
    const std::vector<std::string> keyOnly = {
        "-o", "PasswordAuthentication=no", "-o", "KbdInteractiveAuthentication=no",
        "-o", "IdentitiesOnly=yes",        "-v"};
    auto withKey = [&](const std::string& name) {
        std::vector<std::string> extra = keyOnly;
        extra.push_back("-i");
        extra.push_back(b.Dir() + "/" + name);
        return b.Ssh("alice", extra);
    };
    {
        // Alice is on the telnet node: the key is good, the login screen says where she is.
        ChildProgram ssh;
        ASSERT_TRUE(ssh.Start(withKey("key1"), kTerm));
        EXPECT_TRUE(ssh.WaitFor("Alice is on node 1 already.", 15000)) << ssh.seen;
        EXPECT_TRUE(ssh.WaitFor("Your handle: ", 5000)) << ssh.seen;
    }
    // The telnet call has to be over, and logged as over, before the next try, or Alice would
    // still count as being on node 1.
    alice.client.Close();
    ASSERT_TRUE(WaitForLogLine(b.Dir(), "node 1: Alice left after", 5000));
    {
        ChildProgram ssh;
        ASSERT_TRUE(ssh.Start(withKey("key1"), kTerm));
        EXPECT_TRUE(ssh.WaitFor("Server accepts key", 15000)) << ssh.seen;
        EXPECT_TRUE(ssh.WaitFor("Hello, Alice!", 15000)) << ssh.seen;
    }
    EXPECT_TRUE(WaitForLogLine(b.Dir(), "ssh: alice logged in with a key from 127.0.0.1", 2000));
    {
        ChildProgram ssh;
        // The key itself is well formed, so the refusal can only come from its not being on
        // Alice's account.
        ASSERT_TRUE(ssh.Start(withKey("other"), kTerm));
        EXPECT_TRUE(ssh.WaitFor("Permission denied", 15000)) << ssh.seen;
        EXPECT_EQ(ssh.seen.find("Server accepts key"), std::string::npos);
    }
}

TEST(SshE2e, CiphersRefusalsAndRequestsAnotherCallerSurvives) {
    SshBoard b;
    ASSERT_TRUE(b.Start());
    // This caller connects first and waits at the login prompt while others are served, refused
    // and cut off. The end of the test checks that it can still go on.
    ChildProgram stays;
    ASSERT_TRUE(stays.Start(b.Ssh("guest"), kTerm));
    ASSERT_TRUE(stays.WaitFor("Your handle: ", 15000)) << stays.seen;

    // -c leaves ssh a single cipher to offer, so each round shows that this one works by itself.
    for (const char* cipher : {"aes128-ctr", "aes256-ctr"}) {
        ChildProgram ssh;
        ASSERT_TRUE(ssh.Start(b.Ssh("guest", {"-c", cipher}), kTerm));
        EXPECT_TRUE(ssh.WaitFor("Your handle: ", 15000)) << cipher << "\n" << ssh.seen;
    }
    // The first entry offers only a cipher and the second only a key exchange that the server
    // doesn't take, so the two sides find no common choice.
    const std::vector<std::vector<std::string>> refused = {
        {"-c", "chacha20-poly1305@openssh.com"}, {"-o", "KexAlgorithms=ecdh-sha2-nistp256"}};
    for (const auto& extra : refused) {
        ChildProgram ssh;
        ASSERT_TRUE(ssh.Start(b.Ssh("guest", extra), kTerm));
        // 255 is ssh's own code for a failed connection, as opposed to a status sent by the board.
        EXPECT_EQ(ssh.Finish(15000), 255) << ssh.seen;
        EXPECT_EQ(ssh.seen.find("Your handle: "), std::string::npos);
    }
    // One line for each of the two refused calls.
    EXPECT_TRUE(WaitForLogCount(b.Dir(), "ssh: 127.0.0.1 has nothing in common with us (", 2, 3000))
        << b.board.Log();
    {
        ChildProgram ssh;
        std::vector<std::string> args = b.Ssh("guest", {"-o", "BatchMode=yes"});
        // Index 3 follows from the order in SshArgs: ssh, -F, /dev/null, -tt.
        args.erase(args.begin() + 3);  // no -tt: a plain command
        args.push_back("ls");
        ASSERT_TRUE(ssh.Start(args, kTerm));
        // The log-on itself works; it is the request to run a command that the server turns down.
        EXPECT_TRUE(ssh.WaitFor("exec request failed on channel 0", 15000)) << ssh.seen;
    }
    {
        ChildProgram sftp;
        // sftp takes its port with a capital -P, so the argument list of SshArgs doesn't fit and
        // is spelled out here.
        ASSERT_TRUE(sftp.Start({"sftp", "-F", "/dev/null", "-P", std::to_string(b.sshPort), "-o",
                                "StrictHostKeyChecking=accept-new", "-o",
                                "UserKnownHostsFile=" + b.Dir() + "/known_hosts", "-o",
                                "BatchMode=yes", "guest@127.0.0.1"}));
        EXPECT_TRUE(sftp.WaitFor("subsystem request failed on channel 0", 15000)) << sftp.seen;
    }
    // The first caller is still served.
    const size_t before = stays.seen.size();
    ASSERT_TRUE(stays.Send("NEW\r"));
    EXPECT_TRUE(stays.WaitFor("handle", 10000, before)) << stays.seen.substr(before);
}

TEST(SshE2e, ClientRekeysWhileALongScreenStreams) {
    SshBoard b;
    ASSERT_TRUE(b.Start());
    {
        // About 400 KB of screen before the greeting.
        std::filesystem::create_directories(b.Dir() + "/screens");
        // The block closes the stream, so the file is complete before ssh connects and the board
        // shows it.
        std::ofstream screen(b.Dir() + "/screens/login.ans", std::ios::binary);
        for (int i = 0; i < 5000; ++i)
            screen << "line " << i
                   << " of a long screen that streams past......................\r\n";
        screen << "the last line\r\n";
    }
    ChildProgram ssh;
    // A limit of 64 KB is several times smaller than the screen. -v sends ssh's own messages to
    // stderr, which lands in seen along with the screen.
    ASSERT_TRUE(ssh.Start(
        b.SshWithPassword("alice", kCallerPassword, {"-o", "RekeyLimit=64K", "-v"}), kTerm));
    // OpenSSH checks its limit when it sends, so a screen flowing in re-keys at least once.
    EXPECT_TRUE(ssh.WaitFor("the last line", 30000)) << ssh.seen.substr(0, 2000);
    EXPECT_TRUE(ssh.WaitFor("Hello, Alice!", 10000));
    // The first of these belongs to the opening of the connection; a second one proves a re-key.
    EXPECT_GE(CountOf(ssh.seen, "SSH2_MSG_KEXINIT sent"), 2) << ssh.seen.substr(0, 3000);
    const size_t before = ssh.seen.size();
    // A key press after the re-key checks that the direction from client to server still works
    // with the new keys.
    ASSERT_TRUE(ssh.Send(" "));
    EXPECT_TRUE(ssh.WaitFor("Main", 10000, before));
}

TEST(SshE2e, LoggingOffEndsTheShellWithStatusZero) {
    SshBoard b;
    ASSERT_TRUE(b.Start());
    ChildProgram ssh;
    ASSERT_TRUE(ssh.Start(b.SshWithPassword("alice", kCallerPassword), kTerm));
    ASSERT_TRUE(ssh.WaitFor("Hello, Alice!", 15000)) << ssh.seen;
    // Taken afresh before each key, so that a word from an earlier screen can't satisfy the next
    // wait.
    size_t before = ssh.seen.size();
    ASSERT_TRUE(ssh.Send(" "));
    ASSERT_TRUE(ssh.WaitFor("Main", 10000, before));
    before = ssh.seen.size();
    ASSERT_TRUE(ssh.Send("G"));
    ASSERT_TRUE(ssh.WaitFor("Log off now?", 10000, before));
    ASSERT_TRUE(ssh.Send("Y"));
    EXPECT_TRUE(ssh.WaitFor("Thanks for calling", 10000, before));
    // ssh gives the shell's status: 0, not 255 for a channel closed without one.
    EXPECT_EQ(ssh.Finish(15000), 0) << ssh.seen.substr(before);
}

TEST(SshE2e, ACallTheBoardEndsGivesStatusOne) {
    SshBoard b;
    // Alice has used all of today's minutes: the board ends her call at log-on.
    ASSERT_TRUE(b.Start("", [](BoardDb& db) {
        db.Exec(
            "UPDATE users SET timeused = 120, timeday = strftime('%Y-%m-%d', 'now', "
            "'localtime') WHERE id = 2");
    }));
    ChildProgram ssh;
    ASSERT_TRUE(ssh.Start(b.SshWithPassword("alice", kCallerPassword), kTerm));
    EXPECT_TRUE(ssh.WaitFor("used all your time for today", 15000)) << ssh.seen;
    // Status 1 tells this ending apart from the 0 of a caller who logs off and from ssh's own 255.
    EXPECT_EQ(ssh.Finish(15000), 1) << ssh.seen;
}

std::string Script(const char* name) {
    return std::string(ORVIK_SOURCE_DIR) + "/tests/e2e/" + name;
}

TEST(SshE2e, ParamikoNoneOneChannelRefusedRequestsPtySizesWindowAndSixWrongPasswords) {
    SshBoard b;
    // Loopback counts here, so the wrong passwords reach the address's and the account's limits.
    ASSERT_TRUE(b.Start(
        "[security]\r\nallow = \r\nmax_connects = 1000\r\nlogin_fails = 6\r\naccount_fails = "
        "6\r\n"));
    std::string out;
    // The script makes its own checks over SSH and reports them by its exit code; its output is
    // printed if that isn't 0. The log is then checked from the board's side.
    EXPECT_EQ(RunProcessAndWait({"/usr/bin/python3", Script("ssh_paramiko.py"),
                                 std::to_string(b.sshPort), "alice", kCallerPassword},
                                &out),
              0)
        << out;
    EXPECT_TRUE(WaitForLogLine(b.Dir(), "banned 127.0.0.1", 3000));
    const std::string log = b.board.Log();
    EXPECT_NE(log.find("(ssh, xterm 80x24)"), std::string::npos) << log;  // 10 columns refused
    EXPECT_NE(log.find("(ssh, xterm 132x50)"), std::string::npos) << log;
    // Both limits are set to 6, so the sixth wrong password trips the account's rest and the
    // address's ban together. A further try must not have been counted as a wrong password.
    EXPECT_EQ(CountOf(log, "ssh: wrong password for alice from 127.0.0.1"), 6) << log;
    EXPECT_NE(log.find("security: Alice's account rests for 15 minutes after 6 wrong passwords"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("banned 127.0.0.1 for 60 minutes: 6 wrong passwords"), std::string::npos)
        << log;
}

TEST(SshE2e, BadInputIsLoggedAndClosedAndTheBoardGoesOn) {
    SshBoard b;
    ASSERT_TRUE(b.Start("[security]\r\nmax_connects = 1000\r\n"));
    std::string out;
    // As well as the port, the script is given the board's folder. An exit code of 0 means that
    // its own checks held.
    EXPECT_EQ(RunProcessAndWait({"/usr/bin/python3", Script("ssh_bad_input.py"),
                                 std::to_string(b.sshPort), b.Dir()},
                                &out),
              0)
        << out;
    EXPECT_TRUE(WaitForLogLine(b.Dir(), "sent a packet with a bad MAC", 3000));
    const std::string log = b.board.Log();
    // Exact counts, so a packet that is logged twice or not at all fails, and so does one logged
    // under the wrong reason.
    EXPECT_EQ(CountOf(log, "ssh: 127.0.0.1 sent a packet that doesn't make sense"), 2) << log;
    EXPECT_EQ(CountOf(log, "ssh: 127.0.0.1 sent a packet with a bad MAC"), 1) << log;
    EXPECT_NE(log.find("ssh: 127.0.0.1 has nothing in common with us ("), std::string::npos);
    // After all the bad input the telnet side must still take a new caller.
    Caller caller;
    EXPECT_TRUE(caller.Connect(b.board.port, Probes::kXterm));
}

// The process's resident memory in kB as Linux reports it, or -1 when there is no such line. The 6
// skips "VmRSS:", and atoll passes over the blanks and stops at the unit.
int64_t ResidentKb(pid_t pid) {
    const std::string status = ReadTextFile("/proc/" + std::to_string(pid) + "/status");
    const size_t at = status.find("VmRSS:");
    return at == std::string::npos ? -1 : std::atoll(status.c_str() + at + 6);
}

TEST(SshE2e, AClientThatStopsReadingSlowsNoTelnetCaller) {
    SshBoard b;
    ASSERT_TRUE(b.Start());
    constexpr size_t kScreen = 2 * 1024 * 1024;
    {
        std::filesystem::create_directories(b.Dir() + "/screens");
        std::ofstream screen(b.Dir() + "/screens/login.ans", std::ios::binary);
        const std::string line(78, '#');
        // 78 signs and a line end make 80 bytes, so n counts bytes. The loop writes 26215 lines,
        // just over 2 MB.
        for (size_t n = 0; n < kScreen; n += 80) screen << line << "\r\n";
    }
    // Connected before the stuck client, and used further down to measure how fast the board
    // echoes while that client blocks.
    Caller warm;
    ASSERT_TRUE(warm.Connect(b.board.port, Probes::kXterm));
    const int64_t before = ResidentKb(b.board.server.pid);
    ChildProgram stuck;  // its output is never read: the pipe fills and ssh stops reading
    ASSERT_TRUE(stuck.Start(b.SshWithPassword("alice", kCallerPassword), kTerm));
    ASSERT_TRUE(WaitForLogLine(b.Dir(), "Alice logged in", 15000)) << b.board.Log();
    // Once the screen is rendered into the node the server's size settles; while the caller
    // reads nothing it must not keep growing.
    int64_t settled = ResidentKb(b.board.server.pid);
    // Samples twice a second for at most 20 seconds and stops once the size has grown by less than
    // 256 kB since the last sample. settled always takes the newest value, so the final check
    // starts from the end of the growth.
    for (int i = 0; i < 40; ++i) {
        SleepMs(500);
        const int64_t now = ResidentKb(b.board.server.pid);
        const bool still = now - settled < 256;
        settled = now;
        if (still) break;
    }

    std::vector<int64_t> echoMs;
    for (int i = 0; i < 200; ++i) {
        const std::string letter(1, char('a' + i % 26));
        // The size before sending is the mark: the first byte to arrive beyond it counts as the
        // echo. The loop fails the test when nothing comes in time.
        const size_t seen = warm.client.received.size();
        const auto start = std::chrono::steady_clock::now();
        ASSERT_TRUE(warm.client.Send(letter));
        while (warm.client.received.size() == seen) ASSERT_TRUE(warm.client.ReadSome(2000));
        // The values are in microseconds in spite of the name, which is why the limit below is
        // 50000 for 50 ms.
        echoMs.push_back(std::chrono::duration_cast<std::chrono::microseconds>(
                             std::chrono::steady_clock::now() - start)
                             .count());
        // After every 20 letters as many deletes are sent, so the input line is emptied and
        // doesn't fill up over the 200 rounds.
        if (i % 20 == 19) {
            ASSERT_TRUE(warm.client.Send(std::string(20, '\x7f')));
        }
    }
    std::sort(echoMs.begin(), echoMs.end());
    // A send that waited for the stuck client would hold every echo for seconds; 50 ms leaves
    // room for a machine busy with a parallel test run.
    EXPECT_LT(echoMs[echoMs.size() * 99 / 100], 50000) << "p99 in microseconds";
    SleepMs(1000);
    const int64_t after = ResidentKb(b.board.server.pid);
    // The limit is 2048 kB, the size of one screen: while the client reads nothing, the server may
    // not pile up another copy of it.
    EXPECT_LT(after - settled, int64_t(kScreen / 1024))
        << before << " -> " << settled << " -> " << after << " kB";
}

}  // namespace
