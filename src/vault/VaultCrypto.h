#pragma once
// The vault's engine: the encrypted file format, the encrypted index, the key in the Keychain,
// and the batch operations the vault page runs on them. Stateless and synchronous: every call
// works on the caller's thread and keeps nothing between calls. It never shows a text; the
// model words its own messages.
//
// A vault file is a magic, a big-endian 64-bit chunk count N, then N records: a big-endian 32-bit
// length L and an AES-256-GCM sealed box of L bytes (12-byte random nonce, ciphertext, 16-byte
// tag). The writer cuts the plaintext into 4 MiB chunks; memory stays bounded by one chunk
// whatever a file claims. Two layouts are read:
//   "FRV1" (written by earlier versions): the header is the magic and N; chunk i authenticates
//          i as 8 big-endian bytes, so a file cut after a whole record, its count edited, still
//          opens: only the size the index recorded tells it apart.
//   "FRV2" (written now): the header is the magic, N and 16 random bytes naming the file; chunk i
//          authenticates the whole header followed by i, so the count, the file and the place of
//          every chunk are sealed, and an empty plaintext is one empty chunk (N is never 0): a
//          cut, a record dropped or moved, a count edited are refused by the tags themselves.

#include "platform/FileIdentity.h"
#include "vault/VaultEntry.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <expected>
#include <functional>
#include <optional>

class QObject;

namespace VaultCrypto {

// The magics of the two layouts: the first one, still read, and the one written now.
inline const QByteArray magicV1 = QByteArrayLiteral("FRV1");
inline const QByteArray magicV2 = QByteArrayLiteral("FRV2");
// The bytes naming a file in the header of the second layout.
inline constexpr int fileIdSize = 16;
inline constexpr qint64 chunkSize = 4 * 1024 * 1024;

// Failures of the format itself.
enum class Failure {
    format, // the file does not follow the layout
    verify, // the source changed while it was read, or a plaintext differs from what was recorded
    io,     // the output file cannot be created
};

// What went wrong: one of the format's own failures, or the underlying error (a file that cannot
// be opened, read or written; a tag that does not verify), passed on with the system's detail.
struct Error {
    enum class Kind { failure, fileSystem, authentication };
    Kind kind = Kind::failure;
    Failure failure = Failure::format; // meaningful for Kind::failure
    QString detail;                    // for the underlying errors
    int code = 0;                      // the system's error number, for Kind::fileSystem

    static Error of(Failure failure) { return {Kind::failure, failure, {}}; }
    bool is(Failure which) const { return kind == Kind::failure && failure == which; }
};

// Which file a source path named when it was read, and in what state.
using Identity = FileIdentity;

struct Encrypted {
    QByteArray hash; // SHA-256 of the plaintext that was read
    qint64 size = 0; // the source's size, which is also the number of bytes read
    Identity identity;
};

// The low `count` bytes of `value`, most significant first (zero bytes in front beyond 8).
QByteArray bytes(quint64 value, int count);
// Bytes read as an unsigned big-endian number.
quint64 number(const QByteArray& bytes);

// Encrypts `source` into the new file `destination` (created 0600, refused when the name is
// taken), in the current layout. A failed write leaves nothing there. Only a regular file is read,
// never through a link at its own name (ELOOP): what goes to the Trash afterwards must be the file
// that was read. A source that changes while it is read (size, times, bytes read) fails with
// `verify`.
std::expected<Encrypted, Error> encrypt(const QString& source, const QString& destination,
                                        const QByteArray& key);

// Checks `source`, in either layout, and returns the SHA-256 of its plaintext; with a destination
// (a new file, 0600, refused when the name is taken) the plaintext is written there too, and
// nothing stays there on failure. With `size` (what the index recorded), a plaintext of any other
// length fails with `verify`, and one that grows past it stops there.
std::expected<QByteArray, Error> decrypt(const QString& source, const std::optional<QString>& destination,
                                         const QByteArray& key, std::optional<qint64> size);

// The Keychain item of the vault key.
inline const QString keyService = QStringLiteral("Ferrolin : cle du coffre");
inline const QString keyAccount = QStringLiteral("coffre-v1");

// What the keyring calls give back, on the main thread while their context lives.
using KeyDone = std::function<void(std::optional<QByteArray>)>;
// The 32-byte key from the keyring, or nothing (no item, a keyring error, another length).
void loadKey(QObject* context, KeyDone done);
// A new random key, once stored in the keyring; nothing when it cannot be stored or an item of
// that name already exists (it is left as it is).
void createKey(QObject* context, KeyDone done);

// The entries of the index, in stored order: an empty list when there is no index file yet,
// nothing when it exists but cannot be read, opened or decoded.
std::optional<QList<VaultEntry>> loadIndex(const QString& indexFile, const QByteArray& key);
// Seals the list into the index (nonce, ciphertext, tag), keeping the previous index as
// "index-old.frv" beside it; the index is replaced atomically. True when it is on disk.
bool saveIndex(const QList<VaultEntry>& entries, const QString& indexFile, const QByteArray& key);

struct Added {
    VaultEntry entry;
    QString source;
    Identity identity; // of the file that was read
};
struct NotAdded {
    QString source;
    Error error;
};
struct AddResult {
    QList<Added> done; // encrypted and verified, in input order
    int failed = 0;
    QList<NotAdded> refused; // the `failed` sources, each with its reason
};

// Encrypts each source into a pending file of the vault folder (hidden, under a temporary name),
// one after another, and proves each readable by decrypting it and comparing the digests; a file
// that fails leaves nothing behind and counts in `failed`. Sources are only read. The pending
// files take their real names through settle() once the index lists them, so an add that is
// interrupted, or whose entries never reach the index, leaves only pending files, which tidy()
// removes. Once `stop` is set, the sources not yet begun are left out.
AddResult addFiles(const QStringList& sources, const QString& vaultFolder, const QByteArray& key,
                   const std::atomic_bool* stop = nullptr);

// True when `added.source` (a link there is not followed) is still the file that was read, as it
// was: what may go to the Trash now that the vault holds it.
bool unchanged(const Added& added);

// The hidden temporary name of an entry's file until the index lists it: ".<id>.frv.part".
QString pendingFileOf(const VaultEntry& entry, const QString& vaultFolder);
// Gives the pending files of the batch their real names; true when all of them were renamed.
bool settle(const QList<Added>& batch, const QString& vaultFolder);
// At unlock, with the entries the index lists: a pending file of a listed entry whose real file is
// missing is renamed (the program stopped between recording and renaming); every other pending
// file is removed, and so is what an interrupted save of the index left. The number removed.
int tidy(const QList<VaultEntry>& listed, const QString& vaultFolder);

// The decrypted copies being written live under a temporary name of fixed length, whatever the
// entry's name (".ferrolin-<16 hex>.part"), beside their target, and each is recorded in the
// journal of the vault folder before it is made. A copy the program could not finish (killed,
// power cut) is found again through the journal: removeUnfinishedCopies, called at unlock,
// removes every one it lists. The number removed.
int removeUnfinishedCopies(const QString& vaultFolder);
// The journal's path in the vault folder.
QString journalOf(const QString& vaultFolder);
// True for a name made as a decrypted copy's temporary name.
bool isTemporaryName(const QString& name);

// Decrypts one entry into "<root>/<id>/<name>" (numbered when taken); the root is made private
// (0700). Like takeOut, it gives nothing but a plaintext of the size the entry records. On failure
// the partial copy is removed and the reason given. Names of up to 255 bytes, UTF-8 or not, come
// out as they went in (a numbered variant shortens the base to fit).
std::expected<QString, Error> openCopy(const VaultEntry& entry, const QString& vaultFolder, const QByteArray& key,
                                       const QString& root);

// Decrypts one entry into the folder `destination` (made when missing) as an ordinary file named
// after the entry (numbered when taken). The plaintext takes its name only once it is whole (every
// chunk opened, its size the one the entry records) and synced, so an interrupted or cut take-out
// leaves no truncated file under the real name.
std::expected<QString, Error> takeOut(const VaultEntry& entry, const QString& vaultFolder, const QByteArray& key,
                                      const QString& destination);

// A path in `folder` where nothing exists now: the name itself, else "<base> 2.<ext>",
// "<base> 3.<ext>"... ("<base> 2" without an extension), the base shortened, whole characters at a
// time, so that the name keeps within 255 bytes.
QString uniqueURL(const QString& folder, const QString& name);

// The vault file of an entry.
QString fileOf(const VaultEntry& entry, const QString& vaultFolder);

// The page's order: newest `added` first, entries with the same date in index order.
QList<VaultEntry> sorted(QList<VaultEntry> entries);

} // namespace VaultCrypto
