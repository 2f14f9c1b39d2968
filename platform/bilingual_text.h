#pragma once

#include <QString>

#include <filesystem>
#include <stdexcept>
#include <system_error>

/// The Chinese and the English text of a message that the app wrote itself. A failure that
/// carries one shows it in the app language (errorText()); the English text is also its what()
/// and the key into the translation catalogues, so it is one of their rows or templates. A
/// failure whose message is someone else's (a library's, the system's) carries no Chinese text
/// and shows its message as it is.
class BilingualText {
public:
    BilingualText() = default;
    BilingualText(QString chinese, QString english)
        : chinese_(std::move(chinese)), english_(std::move(english)) {}
    virtual ~BilingualText() = default;
    BilingualText(const BilingualText &) = default;
    BilingualText &operator=(const BilingualText &) = default;

    /// Empty when the message is not the app's own.
    [[nodiscard]] const QString &chinese() const { return chinese_; }
    [[nodiscard]] const QString &english() const { return english_; }

private:
    QString chinese_;
    QString english_;
};

/// A failure of the app's own making, with its message in both languages.
class BilingualFailure : public std::runtime_error, public BilingualText {
public:
    BilingualFailure(const QString &chinese, const QString &english);
};

/// A refused file operation: the app's own words for what failed, in both languages, followed
/// by the system's reason and the path.
class FileSystemFailure : public std::filesystem::filesystem_error, public BilingualText {
public:
    FileSystemFailure(const QString &chinese, const QString &english, const QString &path,
                      std::error_code code);
};
