/*
 * Finds the application library on disk and reads GNU build ids, either from an ELF file or from
 * the library as loaded in this process. buildID() goes through the program headers of a file,
 * loadedApplicationModuleBuildID() through those the dynamic linker holds in memory. Both pass
 * their note segments to buildIDInNotes(). Failures give an empty result without a reason.
 */
#include "ProgramFiles.h"

#include <QDir>
#include <QFileInfo>

#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace qb::desktop::ProgramFiles {

namespace {

// Fills the whole buffer or fails. A short read goes on where it stopped, and reaching the end of
// the file early counts as failure. pread() leaves the descriptor's own position alone.
bool readAt(int fd, off_t offset, void* buffer, size_t size)
{
    auto* bytes = static_cast<char*>(buffer);
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, bytes + done, size - done, offset + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Walks the records of a note segment: a 12-byte header, the name, then the data, the last two
// padded to 4 bytes. With a 4-byte name and 20 bytes of data, the name is at 12, the data at 16
// and the next record at 36.
QByteArray buildIDInNotes(const QByteArray& notes)
{
    qsizetype at = 0;
    // Rounds up to a multiple of 4: 5 becomes 8, and 8 stays 8.
    const auto aligned = [](qsizetype n) { return (n + 3) & ~qsizetype(3); };
    while (at + qsizetype(sizeof(Elf64_Nhdr)) <= notes.size()) {
        Elf64_Nhdr note{};
        std::memcpy(&note, notes.constData() + at, sizeof note);
        const qsizetype name = at + qsizetype(sizeof note);
        const qsizetype desc = name + aligned(note.n_namesz);
        // The sizes come from the notes themselves, so a record reaching past the end stops the
        // walk before its name or data is read.
        if (desc + qsizetype(note.n_descsz) > notes.size())
            break;
        // The length 4 counts the closing NUL, which the comparison of 4 bytes checks too.
        if (note.n_type == NT_GNU_BUILD_ID && note.n_namesz == 4 &&
            std::memcmp(notes.constData() + name, "GNU", 4) == 0)
            return notes.mid(desc, note.n_descsz);
        at = desc + aligned(note.n_descsz);
    }
    return {};
}

} // namespace

QString applicationModule(const QString& executable)
{
    const QString folder = QFileInfo(executable).absolutePath();
    const QString name = QString::fromLatin1(applicationModuleName);
    const QStringList places{
        QDir(folder).filePath(name),
        QDir::cleanPath(folder + QStringLiteral("/" QB_INSTALLED_MODULE_FOLDER "/") + name)};
    // The first place wins, so a library beside the program is preferred to an installed one.
    for (const QString& place : places) {
        if (QFileInfo(place).isFile())
            return place;
    }
    return {};
}

QByteArray buildID(const QByteArray& path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    QByteArray id;
    Elf64_Ehdr header{};
    // The entry size must match because the loop below steps through the table by
    // sizeof(Elf64_Phdr).
    if (readAt(fd, 0, &header, sizeof header) && std::memcmp(header.e_ident, ELFMAG, SELFMAG) == 0 &&
        header.e_ident[EI_CLASS] == ELFCLASS64 && header.e_phentsize == sizeof(Elf64_Phdr)) {
        for (int i = 0; i < header.e_phnum && id.isEmpty(); ++i) {
            Elf64_Phdr program{};
            // Entry i lies i times 56 bytes into the table: with the table at 64, entry 2 is at
            // 176.
            if (!readAt(fd, static_cast<off_t>(header.e_phoff + i * sizeof program), &program,
                        sizeof program))
                break;
            // The size is read from the file, so the 1 MiB limit bounds the allocation below. A
            // larger segment is skipped and the search goes on.
            if (program.p_type != PT_NOTE || program.p_filesz > 1024 * 1024)
                continue;
            QByteArray notes(static_cast<qsizetype>(program.p_filesz), Qt::Uninitialized);
            if (!readAt(fd, static_cast<off_t>(program.p_offset), notes.data(),
                        static_cast<size_t>(notes.size())))
                break;
            id = buildIDInNotes(notes);
        }
    }
    ::close(fd);
    return id;
}

QByteArray loadedApplicationModuleBuildID()
{
    QByteArray id;
    ::dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* found) -> int {
            const QByteArray name(info->dlpi_name ? info->dlpi_name : "");
            // The slash makes the whole file name match, not just its ending. Returning 0 moves on
            // to the next loaded object.
            if (!name.endsWith(QByteArray("/") + applicationModuleName))
                return 0;
            for (int i = 0; i < info->dlpi_phnum; ++i) {
                const ElfW(Phdr)& program = info->dlpi_phdr[i];
                if (program.p_type != PT_NOTE)
                    continue;
                // The load address plus the segment's own address is where the notes sit in
                // memory. fromRawData() copies nothing, but mid() in buildIDInNotes() copies the
                // part it returns, so the id does not depend on the library staying loaded.
                const QByteArray notes =
                    QByteArray::fromRawData(reinterpret_cast<const char*>(info->dlpi_addr + program.p_vaddr),
                                            qsizetype(program.p_memsz));
                *static_cast<QByteArray*>(found) = QByteArray(buildIDInNotes(notes));
                // A library may have several note segments, so the loop goes on until one yields
                // an id. Any value but 0 ends the iteration over the loaded objects.
                if (!static_cast<QByteArray*>(found)->isEmpty())
                    return 1;
            }
            return 1;
        },
        &id);
    return id;
}

} // namespace qb::desktop::ProgramFiles
