// SPDX-License-Identifier: MIT
// A minimal X session manager for the end-to-end test: it takes one client, and on SIGUSR1 ends
// the session as a logout does (save yourself, shutdown, then die). It prints the address for
// SESSION_MANAGER on its first line and then one line per event of the session:
//   registered
//   save-yourself-done <success>
//   closed
// It listens on the local transport only and ends by itself once its client has gone, or after
// 60 seconds.

#include <X11/ICE/ICElib.h>
#include <X11/SM/SMlib.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <poll.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

volatile std::sig_atomic_t logoutRequested = 0;

extern "C" void onLogout(int) {
    logoutRequested = 1;
}

struct Session {
    SmsConn client = nullptr;
    IceConn connection = nullptr;
    bool shutdownSent = false;
    bool finished = false;
};

void say(const char* line) {
    std::printf("%s\n", line);
    std::fflush(stdout);
}

Status registerClient(SmsConn conn, SmPointer data, char* previousId) {
    auto* session = static_cast<Session*>(data);
    std::free(previousId);
    session->client = conn;
    char* id = SmsGenerateClientID(conn);
    const Status status = SmsRegisterClientReply(conn, id);
    std::free(id);
    say("registered");
    return status;
}

void saveYourselfDone(SmsConn conn, SmPointer data, Bool success) {
    std::printf("save-yourself-done %d\n", success ? 1 : 0);
    std::fflush(stdout);
    auto* session = static_cast<Session*>(data);
    if (session->shutdownSent)
        SmsDie(conn);
}

// Ends the session's side of a connection: the session protocol first, then the connection,
// which closes only once no protocol uses it.
void endClient(Session& session) {
    IceConn connection = SmsGetIceConnection(session.client);
    SmsCleanUp(session.client);
    IceSetShutdownNegotiation(connection, False);
    IceCloseConnection(connection);
    session.client = nullptr;
    session.connection = nullptr;
    session.finished = true;
    say("closed");
}

void closeConnection(SmsConn, SmPointer data, int count, char** reasons) {
    SmFreeReasons(count, reasons);
    endClient(*static_cast<Session*>(data));
}

void setProperties(SmsConn, SmPointer, int count, SmProp** props) {
    for (int i = 0; i < count; ++i)
        SmFreeProperty(props[i]);
    std::free(props);
}

void deleteProperties(SmsConn, SmPointer, int count, char** names) {
    for (int i = 0; i < count; ++i)
        std::free(names[i]);
    std::free(names);
}

void getProperties(SmsConn conn, SmPointer) {
    SmsReturnProperties(conn, 0, nullptr);
}

void interactRequest(SmsConn conn, SmPointer, int) {
    SmsInteract(conn);
}

void interactDone(SmsConn, SmPointer, Bool) {}

void saveYourselfRequest(SmsConn, SmPointer, int, Bool, int, Bool, Bool) {}

void phase2Request(SmsConn conn, SmPointer) {
    SmsSaveYourselfPhase2(conn);
}

Status newClient(SmsConn, SmPointer data, unsigned long* mask, SmsCallbacks* callbacks, char**) {
    *mask = SmsRegisterClientProcMask | SmsInteractRequestProcMask | SmsInteractDoneProcMask |
            SmsSaveYourselfRequestProcMask | SmsSaveYourselfP2RequestProcMask |
            SmsSaveYourselfDoneProcMask | SmsCloseConnectionProcMask | SmsSetPropertiesProcMask |
            SmsDeletePropertiesProcMask | SmsGetPropertiesProcMask;
    callbacks->register_client = {registerClient, data};
    callbacks->interact_request = {interactRequest, data};
    callbacks->interact_done = {interactDone, data};
    callbacks->save_yourself_request = {saveYourselfRequest, data};
    callbacks->save_yourself_phase2_request = {phase2Request, data};
    callbacks->save_yourself_done = {saveYourselfDone, data};
    callbacks->close_connection = {closeConnection, data};
    callbacks->set_properties = {setProperties, data};
    callbacks->delete_properties = {deleteProperties, data};
    callbacks->get_properties = {getProperties, data};
    return 1;
}

Bool anyHost(char*) {
    return True; // only the local transport is offered
}

} // namespace

int main() {
    Session session;
    char error[256] = "";
    if (!SmsInitialize("zanmira-test", "1.0", newClient, &session, anyHost, sizeof error, error)) {
        std::fprintf(stderr, "SmsInitialize: %s\n", error);
        return 1;
    }
    int count = 0;
    IceListenObj* listeners = nullptr;
    if (!IceListenForConnections(&count, &listeners, sizeof error, error)) {
        std::fprintf(stderr, "IceListenForConnections: %s\n", error);
        return 1;
    }
    // Keep the local (Unix socket) transport; the network ones are closed at once.
    std::vector<IceListenObj> local;
    for (int i = 0; i < count; ++i) {
        char* address = IceGetListenConnectionString(listeners[i]);
        if (std::strncmp(address, "local/", 6) == 0) {
            IceSetHostBasedAuthProc(listeners[i], anyHost);
            local.push_back(listeners[i]);
        } else {
            ::close(IceGetListenConnectionNumber(listeners[i]));
        }
        std::free(address);
    }
    if (local.empty()) {
        std::fprintf(stderr, "no local transport\n");
        return 1;
    }
    char* ids = IceComposeNetworkIdList(int(local.size()), local.data());
    std::printf("%s\n", ids);
    std::fflush(stdout);
    std::free(ids);

    std::signal(SIGUSR1, onLogout);
    const std::time_t end = std::time(nullptr) + 60;
    while (!session.finished && std::time(nullptr) < end) {
        if (logoutRequested && session.client && !session.shutdownSent) {
            session.shutdownSent = true;
            SmsSaveYourself(session.client, SmSaveBoth, True, SmInteractStyleNone, False);
        }
        std::vector<pollfd> fds;
        for (IceListenObj listener : local)
            fds.push_back({IceGetListenConnectionNumber(listener), POLLIN, 0});
        if (session.connection)
            fds.push_back({IceConnectionNumber(session.connection), POLLIN, 0});
        if (::poll(fds.data(), fds.size(), 100) <= 0)
            continue;
        for (std::size_t i = 0; i < local.size(); ++i) {
            if (!(fds[i].revents & POLLIN))
                continue;
            IceAcceptStatus accepted;
            IceConn connection = IceAcceptConnection(local[i], &accepted);
            if (!connection)
                continue;
            IceConnectStatus status;
            while ((status = IceConnectionStatus(connection)) == IceConnectPending) {
                if (IceProcessMessages(connection, nullptr, nullptr) == IceProcessMessagesIOError)
                    break;
            }
            if (status == IceConnectAccepted)
                session.connection = connection;
            else
                IceCloseConnection(connection);
        }
        if (session.connection && fds.size() > local.size() && fds.back().revents) {
            if (IceProcessMessages(session.connection, nullptr, nullptr) ==
                IceProcessMessagesIOError) {
                // The client went without a word: as good as closed.
                if (session.client) {
                    endClient(session);
                } else {
                    IceSetShutdownNegotiation(session.connection, False);
                    IceCloseConnection(session.connection);
                    session.connection = nullptr;
                    session.finished = true;
                    say("closed");
                }
            }
        }
    }
    IceFreeListenObjs(count, listeners);
    return session.finished ? 0 : 2;
}
