// A session manager for tests: speaks XSMP (libSM over ICE) to the clients
// that connect, and asks them what a desktop session asks at a checkpoint
// or a log-out. Prints "SESSION_MANAGER=<id>" (local transports only) and
// then one line per event on standard output; reads commands from standard
// input:
//   checkpoint  save yourself (both, no shutdown, any interaction), then
//               save complete
//   logout      save yourself (both, shutdown, any interaction), then die
//   quit        end
// Events: registered, interact, done <0|1>, die, complete, closed.
#include <X11/ICE/ICElib.h>
#include <X11/SM/SMlib.h>

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Holds the one client the commands go to: NewClient overwrites it on every new connection, and it
// is reset when that connection closes. LoggingOut picks how SaveYourselfDone answers.
struct Client {
    SmsConn Sms = nullptr;
    IceConn Ice = nullptr;
    bool LoggingOut = false;
};
Client g_client;

// Flushed at once, so a test reading the pipe sees each line as it happens rather than when the
// buffer fills.
void Event(const char* text)
{
    std::printf("%s\n", text);
    std::fflush(stdout);
}

// Accepts every host. It is given both to SmsInitialize and to each listener's host-based
// authentication.
Bool AnyHost(char*)
{
    return True;
}

// Each registration gets a freshly generated ID, and any previous ID the client offers is ignored.
// The ID string is freed once the reply has been sent.
Status RegisterClient(SmsConn conn, SmPointer, char*)
{
    char* id = SmsGenerateClientID(conn);
    const Status ok = SmsRegisterClientReply(conn, id);
    std::free(id);
    Event("registered");
    return ok;
}

// Interaction is granted at once to any request, and "interact" tells the test it was asked.
void InteractRequest(SmsConn conn, SmPointer, int)
{
    Event("interact");
    SmsInteract(conn);
}

void InteractDone(SmsConn, SmPointer, Bool) {}

// A client's own request to save is ignored: only a command on standard input starts a save.
void SaveYourselfRequest(SmsConn, SmPointer, int, Bool, int, Bool, Bool) {}

// Phase 2 is granted immediately.
void Phase2Request(SmsConn conn, SmPointer)
{
    SmsSaveYourselfPhase2(conn);
}

// Reports the client's result as "done 1" or "done 0". After "logout" the client is told to die;
// after "checkpoint" it gets save complete, so its session goes on.
void SaveYourselfDone(SmsConn conn, SmPointer, Bool success)
{
    Event(success ? "done 1" : "done 0");
    if (g_client.LoggingOut) {
        SmsDie(conn);
        Event("die");
    } else {
        SmsSaveComplete(conn);
        Event("complete");
    }
}

// Clears g_client, so commands are dropped until another client registers.
void CloseConnection(SmsConn conn, SmPointer, int count, char** reasons)
{
    SmFreeReasons(count, reasons);
    SmsCleanUp(conn);
    g_client = Client{};
    Event("closed");
}

// The property arrays handed over belong to this callback and are freed here; nothing is stored.
void SetProperties(SmsConn, SmPointer, int count, SmProp** props)
{
    for (int i = 0; i < count; ++i)
        SmFreeProperty(props[i]);
    std::free(props);
}

void DeleteProperties(SmsConn, SmPointer, int count, char** names)
{
    for (int i = 0; i < count; ++i)
        std::free(names[i]);
    std::free(names);
}

// Always answers with no properties.
void GetProperties(SmsConn conn, SmPointer)
{
    SmsReturnProperties(conn, 0, nullptr);
}

// Zeroing the callbacks first leaves every client_data pointer null. The mask enables all ten
// callbacks set above.
Status NewClient(SmsConn conn, SmPointer, unsigned long* mask, SmsCallbacks* cb, char**)
{
    g_client.Sms = conn;
    g_client.Ice = SmsGetIceConnection(conn);
    std::memset(cb, 0, sizeof *cb);
    cb->register_client.callback = RegisterClient;
    cb->interact_request.callback = InteractRequest;
    cb->interact_done.callback = InteractDone;
    cb->save_yourself_request.callback = SaveYourselfRequest;
    cb->save_yourself_phase2_request.callback = Phase2Request;
    cb->save_yourself_done.callback = SaveYourselfDone;
    cb->close_connection.callback = CloseConnection;
    cb->set_properties.callback = SetProperties;
    cb->delete_properties.callback = DeleteProperties;
    cb->get_properties.callback = GetProperties;
    *mask = SmsRegisterClientProcMask | SmsInteractRequestProcMask | SmsInteractDoneProcMask |
            SmsSaveYourselfRequestProcMask | SmsSaveYourselfP2RequestProcMask | SmsSaveYourselfDoneProcMask |
            SmsCloseConnectionProcMask | SmsSetPropertiesProcMask | SmsDeletePropertiesProcMask |
            SmsGetPropertiesProcMask;
    return 1;
}

// I/O errors are ignored here; a broken connection then shows up as IceProcessMessagesIOError in
// the main loop, which closes it.
void IgnoreIoError(IceConn) {}

} // namespace

int main()
{
    char error[256] = {};
    IceSetIOErrorHandler(IgnoreIoError);
    if (!SmsInitialize("Tarnwick tests", "1.0", NewClient, nullptr, AnyHost, sizeof error, error)) {
        std::fprintf(stderr, "fake session manager: %s\n", error);
        return 1;
    }
    int count = 0;
    IceListenObj* listeners = nullptr;
    if (!IceListenForConnections(&count, &listeners, sizeof error, error)) {
        std::fprintf(stderr, "fake session manager: %s\n", error);
        return 1;
    }
    // Only local transports are announced. For an ID of the form "local/<host>:<path>" the whole
    // ID joins the comma-separated list and <path> is kept for removal at exit.
    std::string ids;
    std::vector<int> local;  // listeners on this machine's own sockets only
    std::vector<std::string> socketFiles;
    for (int i = 0; i < count; ++i) {
        IceSetHostBasedAuthProc(listeners[i], AnyHost);
        char* id = IceGetListenConnectionString(listeners[i]);
        if (std::strncmp(id, "local/", 6) == 0 || std::strncmp(id, "unix/", 5) == 0) {
            ids += (ids.empty() ? "" : ",") + std::string(id);
            local.push_back(i);
            if (const char* path = std::strchr(id, ':'))
                socketFiles.push_back(path + 1);
        }
        std::free(id);
    }
    // Without a local transport no SESSION_MANAGER line is printed, so the test's start reads none
    // and fails.
    if (local.empty()) {
        std::fprintf(stderr, "fake session manager: no local transport\n");
        return 1;
    }
    std::printf("SESSION_MANAGER=%s\n", ids.c_str());
    std::fflush(stdout);

    std::vector<IceConn> connections;
    std::string input;
    bool quit = false;
    // The poll set is rebuilt each round in a fixed order: standard input at 0, the listeners at
    // 1..local.size(), then the connections. With 2 listeners and 3 connections, the connections
    // are fds[3..5].
    while (!quit) {
        std::vector<pollfd> fds;
        fds.push_back({STDIN_FILENO, POLLIN, 0});
        for (int i : local)
            fds.push_back({IceGetListenConnectionNumber(listeners[i]), POLLIN, 0});
        for (IceConn conn : connections)
            fds.push_back({IceConnectionNumber(conn), POLLIN, 0});
        // A poll error or 60000 ms with no activity ends the program.
        if (::poll(fds.data(), fds.size(), 60000) <= 0)
            break;  // a minute of nothing: the test is gone
        for (size_t f = 1; f <= local.size(); ++f) {
            if (!(fds[f].revents & POLLIN))
                continue;
            IceAcceptStatus status;
            IceConn conn = IceAcceptConnection(listeners[local[f - 1]], &status);
            if (!conn)
                continue;
            // The ICE handshake is run to completion here, before the connection joins the poll
            // set.
            while (IceConnectionStatus(conn) == IceConnectPending)
                if (IceProcessMessages(conn, nullptr, nullptr) == IceProcessMessagesIOError)
                    break;
            if (IceConnectionStatus(conn) == IceConnectAccepted)
                connections.push_back(conn);
            else
                IceCloseConnection(conn);
        }
        // A connection that fails is closed and marked null rather than erased, so the fds indices
        // of the later connections stay valid for this loop. If it was the client, "closed" is
        // reported here, because CloseConnection is not called on this path.
        for (size_t c = 0; c < connections.size(); ++c) {
            if (!(fds[1 + local.size() + c].revents & (POLLIN | POLLHUP)))
                continue;
            IceConn conn = connections[c];
            if (IceProcessMessages(conn, nullptr, nullptr) == IceProcessMessagesIOError) {
                if (conn == g_client.Ice) {
                    g_client = Client{};
                    Event("closed");
                }
                IceCloseConnection(conn);
                connections[c] = nullptr;
            }
        }
        connections.erase(std::remove(connections.begin(), connections.end(), nullptr), connections.end());
        // A read of 0 bytes, meaning the test closed the pipe, ends the loop. A partial line stays
        // in input until its newline arrives.
        if (fds[0].revents & (POLLIN | POLLHUP)) {
            char buffer[256];
            const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
            if (n <= 0)
                break;
            input.append(buffer, size_t(n));
            size_t end;
            while ((end = input.find('\n')) != std::string::npos) {
                const std::string command = input.substr(0, end);
                input.erase(0, end + 1);
                if (command == "quit") {
                    quit = true;
                    break;
                }
                if (!g_client.Sms)
                    continue;
                // Every command other than quit starts a save of both kinds with any interaction.
                // Only "logout" asks for shutdown, so an unknown command acts as a checkpoint.
                g_client.LoggingOut = command == "logout";
                SmsSaveYourself(g_client.Sms, SmSaveBoth, g_client.LoggingOut, SmInteractStyleAny, False);
            }
        }
    }
    // The local socket files are unlinked after the listeners have been freed.
    IceFreeListenObjs(count, listeners);
    for (const std::string& file : socketFiles)
        ::unlink(file.c_str());
    return 0;
}
