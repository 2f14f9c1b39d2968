/*
 * Keeps accounts and sessions in two maps under one mutex: a token's digest leads to an account
 * id, and the id to the account. Methods that check a password copy the salt and hash under the
 * lock, hash without it, then lock again and look the account up afresh, because it may have gone
 * in between. The private lookups and openSession() do not lock, so their callers must hold the
 * mutex. Input errors and failed logins leave as Refusal, failures of the crypto library as plain
 * runtime_error.
 */
#include "tools/standin/server/account_store.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <algorithm>
#include <array>
#include <regex>

namespace {

using Json = nlohmann::ordered_json;

constexpr std::size_t kSaltBytes = 16;
constexpr std::size_t kHashBytes = 64;
constexpr std::size_t kTokenBytes = 32;
// Counted in bytes, unlike the nickname and password limits below, which count code points.
constexpr std::size_t kMaxEmail = 100;
constexpr std::size_t kMaxNickname = 60;
constexpr std::size_t kMinPassword = 8;
constexpr std::size_t kMaxPassword = 256;

// Two digits for each byte, high half first: 0xaf becomes "af".
std::string hex(const unsigned char *data, std::size_t size) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i) {
        text += kDigits[data[i] >> 4];
        text += kDigits[data[i] & 0xf];
    }
    return text;
}

// The result is raw bytes and may contain zeros, so it must be handled by size and not as a C
// string.
std::string randomBytes(std::size_t size) {
    std::string bytes(size, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char *>(bytes.data()), static_cast<int>(size)) != 1) {
        throw std::runtime_error("No secure random bytes");
    }
    return bytes;
}

// Sessions are keyed by this digest, so a token has to go through here for each insert, lookup or
// erase. The result is 64 hex digits.
std::string tokenDigest(const std::string &token) {
    std::array<unsigned char, SHA256_DIGEST_LENGTH> digest{};
    SHA256(reinterpret_cast<const unsigned char *>(token.data()), token.size(), digest.data());
    return hex(digest.data(), digest.size());
}

// Code points of UTF-8 text (continuation bytes are not counted).
std::size_t codePoints(const std::string &text) {
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        // Continuation bytes look like 10xxxxxx. "é" is 0xc3 0xa9 in UTF-8: the first byte counts,
        // the second does not, so the length is 1.
        return (static_cast<unsigned char>(c) & 0xc0) != 0x80;
    }));
}

// Changes ASCII letters only and does not depend on the locale; other bytes stay as they are.
std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    });
    return text;
}

// Returns the lower-case form that accounts are stored under. The size test comes first, so the
// regex runs on at most 100 bytes. The domain needs at least one dot: "a@b" is refused.
std::string checkedEmail(const std::string &account) {
    static const std::regex kEmail(R"(^[a-zA-Z0-9_.+\-]+@[a-zA-Z0-9\-]+(?:\.[a-zA-Z0-9\-]+)+$)");
    if (account.size() > kMaxEmail || !std::regex_match(account, kEmail)) {
        throw AccountStore::Refusal(400, "invalid_request", "Enter a valid email address");
    }
    return lower(account);
}

void checkNickname(const std::string &nickname) {
    const std::size_t length = codePoints(nickname);
    if (length < 1 || length > kMaxNickname) {
        throw AccountStore::Refusal(400, "invalid_request", "Name must be 1-60 characters");
    }
}

void checkPassword(const std::string &password) {
    const std::size_t length = codePoints(password);
    if (length < kMinPassword || length > kMaxPassword) {
        throw AccountStore::Refusal(400, "invalid_request", "Password must be 8-256 characters");
    }
}

// Shared by all session failures, so a client cannot tell an unknown token from one whose account
// is gone.
AccountStore::Refusal loginRequired() {
    return {401, "unauthorized", "Login required"};
}

AccountStore::Refusal wrongPassword() {
    return {403, "invalid_password", "The current password is incorrect"};
}

} // namespace

// Returns 64 raw bytes. The rounds are not stored with the account, which works because they stay
// fixed for the life of the store.
std::string AccountStore::passwordHash(const std::string &password, const std::string &salt) const {
    std::array<unsigned char, kHashBytes> out{};
    if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                          reinterpret_cast<const unsigned char *>(salt.data()),
                          static_cast<int>(salt.size()), passwordHashRounds_, EVP_sha512(),
                          static_cast<int>(out.size()), out.data()) != 1) {
        throw std::runtime_error("Password hashing failed");
    }
    return {reinterpret_cast<const char *>(out.data()), out.size()};
}

bool AccountStore::passwordMatches(const std::string &password, const std::string &salt,
                                   const std::string &stored) const {
    // CRYPTO_memcmp takes the same time wherever the first difference lies. It reads stored.size()
    // bytes from both sides, so the sizes have to be compared before it.
    const std::string computed = passwordHash(password, salt);
    return computed.size() == stored.size() &&
           CRYPTO_memcmp(computed.data(), stored.data(), stored.size()) == 0;
}

std::string AccountStore::registerAccount(const std::string &account, const std::string &password,
                                          const std::string &nickname) {
    const std::string email = checkedEmail(account);
    checkPassword(password);
    checkNickname(nickname);
    Account created;
    created.account = email;
    created.nickname = nickname;
    created.salt = randomBytes(kSaltBytes);
    // Hashed outside the lock: it takes a while on purpose.
    created.passwordHash = passwordHash(password, created.salt);

    // The duplicate check and the insert share one lock, so two registrations of the same e-mail
    // cannot both succeed. The later one gets 409 after its hash has been computed.
    const std::lock_guard lock(mutex_);
    if (byEmail(email)) {
        throw Refusal(409, "account_exists", "An account with this email already exists");
    }
    created.id = nextId_++;
    // Copied out first, because created is moved from on the next line.
    const std::int64_t id = created.id;
    accounts_.emplace(id, std::move(created));
    return openSession(id);
}

std::string AccountStore::login(const std::string &account, const std::string &password) {
    std::string salt;
    std::string stored;
    // Ids start at 1, so 0 can stand for "not found" below.
    std::int64_t id = 0;
    {
        const std::lock_guard lock(mutex_);
        // Only lowered, not validated: a malformed address matches no account and gets the same
        // 401 as an unknown one.
        const Account *found = byEmail(lower(account));
        if (found) {
            salt = found->salt;
            stored = found->passwordHash;
            id = found->id;
        }
    }
    // An unknown e-mail costs a hash too, so timing does not tell which accounts exist.
    if (id == 0) {
        (void)passwordHash(password, std::string(kSaltBytes, '\0'));
        throw Refusal(401, "invalid_credentials", "Incorrect email or password");
    }
    if (!passwordMatches(password, salt, stored)) {
        throw Refusal(401, "invalid_credentials", "Incorrect email or password");
    }
    const std::lock_guard lock(mutex_);
    // The account may have been deleted while the password was being hashed. Ids are not reused,
    // so a match here is still the same account.
    if (!accounts_.contains(id)) {
        throw Refusal(401, "invalid_credentials", "Incorrect email or password");
    }
    return openSession(id);
}

void AccountStore::logout(const std::string &token) {
    const std::lock_guard lock(mutex_);
    // erase() returns how many entries it removed; 0 means the token has no open session.
    if (sessions_.erase(tokenDigest(token)) == 0) {
        throw loginRequired();
    }
}

nlohmann::ordered_json AccountStore::profile(const std::string &token) const {
    const std::lock_guard lock(mutex_);
    return profileOf(sessionAccount(token));
}

nlohmann::ordered_json
AccountStore::updateProfile(const std::string &token, const std::string &account,
                            const std::string &nickname,
                            const std::optional<std::string> &currentPassword,
                            const std::optional<std::string> &newPassword) {
    // Input is checked before the session, so a bad e-mail gives 400 even with a token that is no
    // longer open.
    const std::string email = checkedEmail(account);
    checkNickname(nickname);
    if (newPassword) {
        checkPassword(*newPassword);
    }
    std::string salt;
    std::string stored;
    bool needsPassword = false;
    {
        const std::lock_guard lock(mutex_);
        const Account &current = sessionAccount(token);
        // Compares the lowered form, so changing only the letter case of the e-mail does not ask
        // for the password.
        needsPassword = email != current.account || newPassword.has_value();
        salt = current.salt;
        stored = current.passwordHash;
    }
    if (needsPassword && (!currentPassword || !passwordMatches(*currentPassword, salt, stored))) {
        throw wrongPassword();
    }
    // Salt and hash are prepared together before locking, so the account never holds a new salt
    // with an old hash.
    std::optional<std::pair<std::string, std::string>> replacement;
    if (newPassword) {
        std::string newSalt = randomBytes(kSaltBytes);
        std::string hash = passwordHash(*newPassword, newSalt);
        replacement.emplace(std::move(newSalt), std::move(hash));
    }

    const std::lock_guard lock(mutex_);
    // Looked up again, because the session may have ended while the lock was free.
    Account &current = sessionAccount(token);
    const Account *other = byEmail(email);
    // byEmail() finds the caller's own account when the e-mail is unchanged, and that is no
    // conflict. The refusal comes before the first assignment, so a refused update changes
    // nothing.
    if (other && other->id != current.id) {
        throw Refusal(409, "account_exists", "An account with this email already exists");
    }
    current.account = email;
    current.nickname = nickname;
    if (replacement) {
        current.salt = std::move(replacement->first);
        current.passwordHash = std::move(replacement->second);
    }
    return profileOf(current);
}

void AccountStore::deleteAccount(const std::string &token, const std::string &currentPassword) {
    std::string salt;
    std::string stored;
    {
        const std::lock_guard lock(mutex_);
        const Account &current = sessionAccount(token);
        salt = current.salt;
        stored = current.passwordHash;
    }
    if (!passwordMatches(currentPassword, salt, stored)) {
        throw wrongPassword();
    }
    const std::lock_guard lock(mutex_);
    // The id is copied, not kept as a reference, because erasing the account destroys it before
    // the sessions are filtered.
    const std::int64_t id = sessionAccount(token).id;
    accounts_.erase(id);
    std::erase_if(sessions_, [id](const auto &session) { return session.second == id; });
}

nlohmann::ordered_json AccountStore::state(const std::string &token) const {
    const std::lock_guard lock(mutex_);
    const Account &account = sessionAccount(token);
    return {{"revision", account.revision}, {"state", account.state}};
}

nlohmann::ordered_json AccountStore::putState(const std::string &token, std::int64_t revision,
                                              nlohmann::ordered_json state) {
    const std::lock_guard lock(mutex_);
    Account &account = sessionAccount(token);
    // Revisions start at 0. The first write sends 0 and gets 1 back; a second device still sending
    // 0 is then refused and has to read the state again.
    if (revision != account.revision) {
        throw Refusal(409, "revision_conflict", "The settings were changed on another device");
    }
    account.state = std::move(state);
    ++account.revision;
    return {{"revision", account.revision}, {"state", account.state}};
}

AccountStore::Account &AccountStore::sessionAccount(const std::string &token) {
    // The const_cast is valid because this overload runs only on a non-const store, whose accounts
    // are not const either.
    return const_cast<Account &>(std::as_const(*this).sessionAccount(token));
}

const AccountStore::Account &AccountStore::sessionAccount(const std::string &token) const {
    const auto session = sessions_.find(tokenDigest(token));
    if (token.empty() || session == sessions_.end()) {
        throw loginRequired();
    }
    const auto account = accounts_.find(session->second);
    if (account == accounts_.end()) {
        throw loginRequired();
    }
    return account->second;
}

// 32 random bytes become a token of 64 hex digits. The caller gets the only copy of it, since the
// map keeps just the digest.
std::string AccountStore::openSession(std::int64_t id) {
    const std::string raw = randomBytes(kTokenBytes);
    std::string token = hex(reinterpret_cast<const unsigned char *>(raw.data()), raw.size());
    sessions_.emplace(tokenDigest(token), id);
    return token;
}

AccountStore::Account *AccountStore::byEmail(const std::string &account) {
    // Compares exactly, so the argument must already be in lower case. The pointer may be used
    // only while the mutex is held, as another thread could erase the account afterwards.
    for (auto &[id, candidate] : accounts_) {
        if (candidate.account == account) {
            return &candidate;
        }
    }
    return nullptr;
}

nlohmann::ordered_json AccountStore::profileOf(const Account &account) {
    return {{"id", account.id},
            {"account", account.account},
            {"nickname", account.nickname},
            {"hasPassword", true}};
}
