#pragma once
// A fresh private folder inside the temporary folder, removed with everything in it when the
// object goes. Shared through std::shared_ptr, it lives as long as whatever still needs its files.

#include <QString>

#include <expected>
#include <memory>

class TemporaryFolder {
public:
    // Creates "<temporary>/<prefix><UUID>" (mode 0700, exclusive creation). On failure, the
    // system's description of what went wrong.
    [[nodiscard]] static std::expected<std::shared_ptr<TemporaryFolder>, QString>
    create(const QString& prefix);

    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    ~TemporaryFolder();

    const QString& path() const { return m_path; }

private:
    explicit TemporaryFolder(QString path) : m_path(std::move(path)) {}

    QString m_path;
};
