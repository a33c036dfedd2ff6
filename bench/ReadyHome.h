#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

namespace qb::bench {

// A person's folders (XDG data, config, runtime and cache under one
// temporary folder) with a main library of 100,000 till receipts, one in
// ten waiting for review, whose first-run question was answered. Made once
// per process, outside any timing, for benchmarks that start the real
// executable on it.
struct ReadyHome {
    static constexpr int receipts = 100'000;

    QTemporaryDir dir;

    QString data() const { return dir.filePath(QStringLiteral("data")); }
    QString config() const { return dir.filePath(QStringLiteral("config")); }
    QString runtime() const { return dir.filePath(QStringLiteral("run")); }
    QString library() const { return data() + QStringLiteral("/Quillbin3/Library"); }
    QString store() const { return library() + QStringLiteral("/Library.store"); }
    QString settings() const { return config() + QStringLiteral("/Quillbin3/Settings.json"); }

    // The process environment that points the executable at these folders,
    // on the offscreen platform.
    QProcessEnvironment environment() const;

    static const ReadyHome& shared();

private:
    ReadyHome();
};

} // namespace qb::bench
