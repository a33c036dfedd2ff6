/*
 * Builds a set of real sample files for tests to read, and offers helpers to run command-line
 * tools and to load a file whole. The first call of FileCorpus::shared() collects Python's sample
 * files, then runs the converters in a temporary folder; later calls get the same object. A
 * constructor cannot fail a test by itself, so whatever goes wrong is gathered in `problems`.
 * Tests should therefore assert that this list is empty before they rely on `files`.
 */
#pragma once

#include "QtPrinting.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace qb::capturetest {

// Runs a command-line tool to its end and reports why it failed; a missing
// tool is a failure, never a pass. Its standard output goes to `output`.
inline ::testing::AssertionResult runTool(const QString& program, const QStringList& arguments,
                                          QByteArray* output = nullptr, const QString& workingFolder = {})
{
    const QString path = QStandardPaths::findExecutable(program);
    if (path.isEmpty())
        return ::testing::AssertionFailure() << program.toStdString() << " is not installed";
    QProcess process;
    if (!workingFolder.isEmpty())
        process.setWorkingDirectory(workingFolder);
    process.start(path, arguments);
    // waitForFinished() gives false after 60 seconds as well as when the program never started. A
    // crash and a non-zero exit code are told apart from success by the other two checks.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return ::testing::AssertionFailure()
               << program.toStdString() << " " << arguments.join(u' ').toStdString()
               << " failed: " << process.readAllStandardError().toStdString();
    // Reached on success alone, so after a failure the caller's buffer is as it was.
    if (output)
        *output = process.readAllStandardOutput();
    return ::testing::AssertionSuccess();
}

// Gives an empty array both for an empty file and for one that cannot be opened; a caller who must
// tell them apart has to check separately.
inline QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Real files of every kind the library takes and of several it does not: the
// sample pictures and messages of Debian's Python test suite
// (libpython3.11-testsuite), files made with ImageMagick, img2pdf, qpdf and,
// when it is installed, heif-enc. Made once per test run, in a folder that
// goes with the process.
class FileCorpus {
public:
    static const FileCorpus& shared()
    {
        // Built at the first call, so a run whose tests never ask for the corpus starts none of
        // the tools.
        static const FileCorpus corpus;
        return corpus;
    }

    // Every file of the corpus, by absolute path.
    QStringList files;
    // What could not be made or found: each is a test failure.
    QStringList problems;
    // Why there is no HEIC file (heif-enc missing); empty when there is one.
    QString heicSkipReason;
    // The HEIC file made by heif-enc, when there is one.
    QString heicFile;

private:
    FileCorpus()
    {
        if (!folder_.isValid()) {
            problems << QStringLiteral("no temporary folder");
            return;
        }
        addPythonSamples();
        make();
    }

    QString path(const QString& name) const { return folder_.filePath(name); }

    // Runs in the temporary folder, which lets the arguments use bare file names. `made` has to
    // list what those arguments write: the names join `files`, as full paths, only when the tool
    // succeeds.
    void tool(const QString& program, const QStringList& arguments, const QStringList& made)
    {
        const ::testing::AssertionResult result = runTool(program, arguments, nullptr, folder_.path());
        if (!result) {
            problems << QString::fromStdString(result.message());
            return;
        }
        for (const QString& name : made)
            files << path(name);
    }

    void addPythonSamples()
    {
        // Sorted as text, so python3.11 comes before python3.9.
        const QStringList pythons =
            QDir(QStringLiteral("/usr/lib")).entryList({QStringLiteral("python3.*")}, QDir::Dirs, QDir::Name);
        for (const QString& python : pythons) {
            const QDir images(QStringLiteral("/usr/lib/%1/test/imghdrdata").arg(python));
            const QDir email(QStringLiteral("/usr/lib/%1/test/test_email/data").arg(python));
            // Both sample folders must be there; a Python installed without its test suite is
            // passed over.
            if (!images.exists() || !email.exists())
                continue;
            for (const QString& name : images.entryList(QDir::Files, QDir::Name))
                files << images.filePath(name);
            for (const QString& name : email.entryList(QDir::Files, QDir::Name))
                files << email.filePath(name);
            // The first complete Python is enough; going on would add the same kinds of samples
            // again from another version.
            return;
        }
        problems << QStringLiteral("the sample files of Python's test suite are missing: install "
                                   "libpython3.11-testsuite");
    }

    // The order matters, because later steps read what earlier ones wrote: photo.png and photo.jpg
    // feed two-pages.pdf, which in turn feeds turned.pdf and linearized.pdf. One early failure can
    // therefore bring several entries in `problems`.
    void make()
    {
        const QString convert = QStringLiteral("convert");
        tool(convert,
             {QStringLiteral("-size"), QStringLiteral("64x48"), QStringLiteral("gradient:red-blue"),
              QStringLiteral("photo.png")},
             {QStringLiteral("photo.png")});
        tool(convert,
             {QStringLiteral("-size"), QStringLiteral("64x48"), QStringLiteral("gradient:white-black"),
              QStringLiteral("photo.jpg")},
             {QStringLiteral("photo.jpg")});
        // Interlacing makes this a progressive JPEG, stored as successive scans of the whole
        // picture.
        tool(convert,
             {QStringLiteral("photo.png"), QStringLiteral("-interlace"), QStringLiteral("JPEG"),
              QStringLiteral("progressive.jpg")},
             {QStringLiteral("progressive.jpg")});
        // Three plain canvases written to one TIFF become its three pages.
        tool(convert,
             {QStringLiteral("-size"), QStringLiteral("40x30"), QStringLiteral("xc:red"),
              QStringLiteral("xc:green"), QStringLiteral("xc:blue"), QStringLiteral("pages.tiff")},
             {QStringLiteral("pages.tiff")});
        // Big-endian byte order, so the file begins with "MM" where a little-endian TIFF begins
        // with "II".
        tool(convert,
             {QStringLiteral("-size"), QStringLiteral("40x30"), QStringLiteral("xc:red"),
              QStringLiteral("-define"), QStringLiteral("tiff:endian=msb"), QStringLiteral("motorola.tiff")},
             {QStringLiteral("motorola.tiff")});
        // Two frames, each shown for 10 hundredths of a second; a loop count of 0 repeats them
        // without end.
        tool(convert,
             {QStringLiteral("-delay"), QStringLiteral("10"), QStringLiteral("-size"),
              QStringLiteral("20x20"), QStringLiteral("xc:red"), QStringLiteral("xc:blue"),
              QStringLiteral("-loop"), QStringLiteral("0"), QStringLiteral("animated.gif")},
             {QStringLiteral("animated.gif")});
        // The prefix picks the older GIF version, which the extension alone would not; it is no
        // part of the file's name, hence plain old.gif in the list.
        tool(convert,
             {QStringLiteral("-size"), QStringLiteral("20x20"), QStringLiteral("xc:red"),
              QStringLiteral("GIF87:old.gif")},
             {QStringLiteral("old.gif")});
        tool(convert, {QStringLiteral("photo.png"), QStringLiteral("picture.bmp")},
             {QStringLiteral("picture.bmp")});
        // Each picture gets a page of its own, the JPEG first.
        tool(QStringLiteral("img2pdf"),
             {QStringLiteral("photo.jpg"), QStringLiteral("photo.png"), QStringLiteral("-o"),
              QStringLiteral("two-pages.pdf")},
             {QStringLiteral("two-pages.pdf")});
        // The plus sign adds 90 degrees to the rotation each page already has; with no page range
        // given, it applies to both pages.
        tool(QStringLiteral("qpdf"),
             {QStringLiteral("--rotate=+90"), QStringLiteral("two-pages.pdf"), QStringLiteral("turned.pdf")},
             {QStringLiteral("turned.pdf")});
        tool(QStringLiteral("qpdf"),
             {QStringLiteral("--linearize"), QStringLiteral("two-pages.pdf"),
              QStringLiteral("linearized.pdf")},
             {QStringLiteral("linearized.pdf")});

        // Unlike the other tools, a missing heif-enc is no problem but a reason to skip, kept
        // apart so that the rest of the corpus stays usable.
        if (QStandardPaths::findExecutable(QStringLiteral("heif-enc")).isEmpty()) {
            heicSkipReason = QStringLiteral("heif-enc is not installed (Debian package libheif-examples)");
        } else {
            tool(QStringLiteral("heif-enc"),
                 {QStringLiteral("-o"), QStringLiteral("photo.heic"), QStringLiteral("photo.jpg")},
                 {QStringLiteral("photo.heic")});
            // An AVIF file lists "mif1" only as a compatible brand.
            tool(QStringLiteral("heif-enc"),
                 {QStringLiteral("-A"), QStringLiteral("-o"), QStringLiteral("photo.avif"),
                  QStringLiteral("photo.jpg")},
                 {QStringLiteral("photo.avif")});
            heicFile = path(QStringLiteral("photo.heic"));
        }

        QFile empty(path(QStringLiteral("empty")));
        QFile text(path(QStringLiteral("notes.txt")));
        // NewOnly refuses a file that already exists, so a clash with a name made above would be
        // reported, not overwritten.
        if (!empty.open(QIODevice::NewOnly) || !text.open(QIODevice::NewOnly) ||
            text.write("Coffee 3.50\nTotal 3.50\n") < 0) {
            problems << QStringLiteral("cannot write the small files");
            return;
        }
        // The text may still sit in the QFile's buffer here; it reaches the disk when `text` is
        // destroyed on leaving make(), before shared() hands out the corpus.
        files << empty.fileName() << text.fileName();
    }

    // Removes the folder and everything in it when the corpus is destroyed at the end of the
    // process.
    QTemporaryDir folder_;
};

} // namespace qb::capturetest
