#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>

/// The stand-in's accounts, in memory: e-mail, nickname, a PBKDF2 password hash with a random
/// salt, the account-state document with its revision, and the sessions. Sessions are random
/// tokens kept only as their SHA-256, revocable one by one. Safe to use from several threads.
class AccountStore {
public:
    /// A refused request: the HTTP status, the API's error code and its message.
    struct Refusal : std::runtime_error {
        Refusal(int httpStatus, std::string errorCode, const std::string &message)
            : std::runtime_error(message), status(httpStatus), code(std::move(errorCode)) {}
        int status;
        std::string code;
    };

    /// PBKDF2-HMAC-SHA512 at the work factor OWASP recommends for it.
    static constexpr int kPasswordHashRounds = 210000;

    explicit AccountStore(int passwordHashRounds = kPasswordHashRounds)
        : passwordHashRounds_(passwordHashRounds) {}

    /// Creates an account and opens a session; returns the token. E-mails are kept in lower
    /// case. Throws Refusal (400 invalid input, 409 "account_exists").
    std::string registerAccount(const std::string &account, const std::string &password,
                                const std::string &nickname);
    /// Opens a session; returns the token. Throws Refusal 401 "invalid_credentials".
    std::string login(const std::string &account, const std::string &password);
    /// Ends the session of `token`. Throws Refusal 401 when it is not open.
    void logout(const std::string &token);

    /// {"id", "account", "nickname", "hasPassword"} of the session's account; Refusal 401.
    [[nodiscard]] nlohmann::ordered_json profile(const std::string &token) const;
    /// Changes e-mail and nickname, and the password when `newPassword` is given; a new e-mail
    /// or password needs the current password (Refusal 403 "invalid_password").
    nlohmann::ordered_json updateProfile(const std::string &token, const std::string &account,
                                         const std::string &nickname,
                                         const std::optional<std::string> &currentPassword,
                                         const std::optional<std::string> &newPassword);
    /// Deletes the account and all of its sessions after checking the password.
    void deleteAccount(const std::string &token, const std::string &currentPassword);

    /// {"revision", "state"} of the session's account.
    [[nodiscard]] nlohmann::ordered_json state(const std::string &token) const;
    /// Stores `state` when `revision` is the stored one and answers the new {"revision",
    /// "state"}; Refusal 409 "revision_conflict" otherwise.
    nlohmann::ordered_json putState(const std::string &token, std::int64_t revision,
                                    nlohmann::ordered_json state);

private:
    struct Account {
        std::int64_t id = 0;
        std::string account;
        std::string nickname;
        std::string salt;
        std::string passwordHash;
        std::int64_t revision = 0;
        nlohmann::ordered_json state = nlohmann::ordered_json::object();
    };

    [[nodiscard]] Account &sessionAccount(const std::string &token);
    [[nodiscard]] const Account &sessionAccount(const std::string &token) const;
    [[nodiscard]] std::string openSession(std::int64_t id);
    [[nodiscard]] Account *byEmail(const std::string &account);
    static nlohmann::ordered_json profileOf(const Account &account);
    [[nodiscard]] std::string passwordHash(const std::string &password,
                                           const std::string &salt) const;
    [[nodiscard]] bool passwordMatches(const std::string &password, const std::string &salt,
                                       const std::string &stored) const;

    int passwordHashRounds_;

    mutable std::mutex mutex_;
    std::map<std::int64_t, Account> accounts_;
    /// SHA-256 of each open token → account id.
    std::map<std::string, std::int64_t> sessions_;
    std::int64_t nextId_ = 1;
};
