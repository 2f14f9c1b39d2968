#pragma once

#include "tools/standin/server/account_store.h"
#include "tools/standin/server/router.h"

/// The account API under "/api/v1/": "auth/register", "auth/login", "auth/logout", "me" (GET,
/// PATCH, DELETE) and "me/state" (GET, PUT). Sessions are bearer tokens.
class AccountEndpoints {
public:
    explicit AccountEndpoints(AccountStore &store);

    void install(Router &router);

private:
    void registerAccount(const httplib::Request &req, httplib::Response &res);
    void login(const httplib::Request &req, httplib::Response &res);
    void logout(const httplib::Request &req, httplib::Response &res);
    void profile(const httplib::Request &req, httplib::Response &res);
    void updateProfile(const httplib::Request &req, httplib::Response &res);
    void deleteAccount(const httplib::Request &req, httplib::Response &res);
    void state(const httplib::Request &req, httplib::Response &res);
    void putState(const httplib::Request &req, httplib::Response &res);

    AccountStore &store_;
};
