/*
 * Keeps one process-wide instance of each service, built on first request.
 */
#include "wpc/WSettingServer.h"

W_TaviSettingServer& WGetTaviSettingServer() {
    static W_TaviSettingServer server;
    return server;
}

W_UserManager& WGetUserManager() {
    static W_UserManager manager;
    return manager;
}
