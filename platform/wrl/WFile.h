// Files and folders: path names, the file-system session, folders, binary and text files, and readers of
// fixed-size record files. This is the only place of the library that calls the operating system for files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "wrl/WError.h"
#include "wrl/WMemory.h"
#include "wrl/WObject.h"
#include "wrl/WString.h"

class W_FileNameList;

// The two-valued result of file operations: W_SUCCESS (1) or W_FAIL (-1), the reason then in the W_Error.
enum OK_FAIL : int { W_FAIL = -1, W_SUCCESS = 1 };
inline OK_FAIL W_OkFail(bool ok) {
    return ok ? W_SUCCESS : W_FAIL;
}

// A path split into folder, name and extension. Both '\' and '/' are accepted as separators in every text
// given; the parts are stored and returned with '/'. Runs of separators collapse into one. Names are
// case-sensitive. The extension is kept without its dot.
class W_FileName {
  public:
    W_DECLARE_HEAP
    W_FileName() = default;
    // `text` names a folder (isFolder: the whole text is the folder) or a file (the text after the last
    // separator is name and extension, split at the last '.').
    explicit W_FileName(const W_LStringW& text, bool isFolder = false);
    W_FileName(const W_LStringW& folder, const W_LStringW& name, const W_LStringW& extension);

    // Folder with its trailing separator ("" when there is no folder).
    W_LStringW GetDir() const;
    // Folder without its trailing separator; the root stays "/".
    W_LStringW GetDirWithoutSeparator() const;
    // The whole path text: folder, name and ".extension" (when there is one).
    W_LStringW GetFileName() const;
    const W_LStringW& GetName() const { return name_; }
    const W_LStringW& GetExtension() const { return ext_; }
    // Name with ".extension".
    W_LStringW GetNameExt() const;

    // Replace one part. ChangeExtension drops one leading '.' ("vsb" and ".vsb" give the same name).
    void ChangeDir(const W_LStringW& folder);
    void ChangeName(const W_LStringW& name);
    void ChangeExtension(const W_LStringW& extension);
    // Name and extension from one text ("a.b.txt": name "a.b", extension "txt").
    void ChangeNameExt(const W_LStringW& nameExt);

    // Makes the folder relative to `baseFolder` (its folder part): "/t/hx/ang/" against "/t/hx/" gives
    // "ang/", a sibling gives "../x/", the base itself gives "". False, and nothing changed, when one of
    // the two is absolute and the other is not, or when the base is empty.
    bool MakeDirRelativeToDir(const W_LStringW& baseFolder);
    bool MakeDirRelativeToDir(const W_FileName& baseFolder) {
        return MakeDirRelativeToDir(baseFolder.GetDir());
    }

    // A folder name exists when a folder is there; a file name when something other than a folder is there.
    bool Exists() const;
    // Made as a folder name (no name and no extension)?
    bool IsFolder() const { return name_.IsEmpty() && ext_.IsEmpty(); }
    bool IsEmpty() const { return dir_.IsEmpty() && name_.IsEmpty() && ext_.IsEmpty(); }
    bool IsAbsolute() const { return dir_.StartsWith(u"/"); }

    // The path as the operating system takes it.
    std::string ToUtf8() const { return GetFileName().ToUtf8(); }

    // The process's current folder, as a folder name.
    static W_FileName GetCurrentDir();
    // Separators mapped to '/' and runs of them collapsed.
    static W_LStringW NormalizeSeparators(const W_LStringW& text);

    friend bool operator==(const W_FileName& a, const W_FileName& b) {
        return a.dir_ == b.dir_ && a.name_ == b.name_ && a.ext_ == b.ext_;
    }

  private:
    W_LStringW dir_;  // normalised, with trailing '/' unless empty
    W_LStringW name_;
    W_LStringW ext_;
};

// A path as handed to the file-system operations (normalised separators).
class W_FSPathName {
  public:
    W_FSPathName() = default;
    explicit W_FSPathName(const W_LStringW& path) : path_(W_FileName::NormalizeSeparators(path)) {}
    explicit W_FSPathName(const W_FileName& name) : path_(name.GetFileName()) {}
    const W_LStringW& GetPath() const { return path_; }
    std::string ToUtf8() const { return path_.ToUtf8(); }
    bool IsEmpty() const { return path_.IsEmpty(); }

  private:
    W_LStringW path_;
};

// File-system operations on paths. Failures report into the W_Error with the path and the system's reason.
class W_FS_Session {
  public:
    W_FS_Session() = default;

    // Deletes a file, or a folder with everything it holds. Symbolic links are never followed: a link is
    // removed, its target stays; below a folder every step goes through descriptors, so a sub-folder
    // swapped for a link meanwhile is not entered. A path that does not exist fails; an empty path, the
    // root and a path ending in "." or ".." (a folder named through another one) are refused.
    OK_FAIL Delete(const W_FSPathName& path, W_Error& error);
    // Deletes one file (not a folder); a link is removed, not its target.
    OK_FAIL DeleteFileW(const W_FSPathName& path, W_Error& error);
    // Renames `from` to `to`, replacing `to` in one step (both in the same file system).
    OK_FAIL RenameReplace(const W_FSPathName& from, const W_FSPathName& to, W_Error& error);

    static bool Exists(const W_FSPathName& path);
    static bool IsDirectory(const W_FSPathName& path);
    static bool IsSymbolicLink(const W_FSPathName& path);
    // Is there a file (anything but a folder, a link followed) of that name in the process's current
    // folder? `name` is one path component in UTF-8. One look relative to the current folder: no path of
    // the folder is built, so a current folder that was removed answers false and one that was renamed
    // or moved is still the folder looked in.
    static bool FileExistsInCurrentDir(const char* name);
};

// A folder opened once, by descriptor, to be emptied in place. Nothing below it is reached through a path
// text again: every step goes through the descriptor of the folder above and never follows a link, so a
// folder that another process swaps for a link meanwhile is not entered, and the folder itself cannot be
// swapped between a check of it and its emptying.
class W_OpenFolder {
  public:
    W_OpenFolder() = default;
    W_OpenFolder(const W_OpenFolder&) = delete;
    W_OpenFolder& operator=(const W_OpenFolder&) = delete;
    ~W_OpenFolder() { Close(); }

    // Opens the folder `path` names; a link at its last component is not followed. On W_FAIL the reason is
    // in `error` and GetErrno() tells it (ENOENT, ENOTDIR, ELOOP for a link, ...).
    OK_FAIL Open(const W_FSPathName& path, W_Error& error);
    void Close();
    bool IsOpen() const { return fd_ >= 0; }
    int GetErrno() const { return errno_; }
    const W_FSPathName& GetPath() const { return path_; }
    // The open folder's identity, owner and mode bits, as the system gave them when it was opened.
    uint64_t GetDevice() const { return device_; }
    uint64_t GetInode() const { return inode_; }
    uint32_t GetOwner() const { return owner_; }
    uint32_t GetMode() const { return mode_; }

    // Removes everything the folder holds except its sub-folders named in `keep`, which are emptied the
    // same way and kept (anything else of that name is removed). Nesting depth costs no call stack and a
    // bounded number of descriptors. What cannot be removed is reported and the rest still goes (W_FAIL).
    OK_FAIL Empty(const std::vector<W_LStringW>& keep, W_Error& error);
    // Makes the sub-folder `name` (0700) unless a folder is there; a link or anything else there fails.
    OK_FAIL AssureSubfolder(const W_LStringW& name, W_Error& error);

  private:
    int fd_ = -1;
    int errno_ = 0;
    bool walked_ = false;  // the descriptor's entries were read (a later walk starts over from the first)
    W_FSPathName path_;
    uint64_t device_ = 0;
    uint64_t inode_ = 0;
    uint32_t owner_ = 0;
    uint32_t mode_ = 0;
};

// A folder of the file system.
class W_Directory {
  public:
    W_Directory(const W_FSPathName& path, W_FS_Session& session) : path_(path), session_(&session) {}

    // Creates the folder unless it is there; `recursive` creates missing parent folders too. Folders it
    // makes are for the user alone (0700). False when the folder cannot be created or the path names
    // something that is not a folder.
    bool CreateIfNotExist(bool recursive, W_Error& error);
    bool Exists() const { return W_FS_Session::IsDirectory(path_); }
    // Replaces `files` with the entries of the folder that are not folders, sorted by name.
    bool ListFiles(W_FileNameList& files, W_Error& error) const;
    // Replaces `folders` with the sub-folders, sorted by name.
    bool ListFolders(W_FileNameList& folders, W_Error& error) const;
    const W_FSPathName& GetPath() const { return path_; }
    W_FS_Session& GetSession() const { return *session_; }

  private:
    W_FSPathName path_;
    W_FS_Session* session_;
};

// An open file of the operating system. Open modes combine access and disposition:
// read 0x001, write 0x002, append 0x004; open an existing file 0x100, open or create 0x200, create or
// truncate 0x400. So 257 (0x101) reads an existing file, 1026 (0x402) writes a new or emptied file, 0x204
// appends to a file created when missing. Share flags (0 exclusive .. 3 shared) are accepted; this OS does
// not lock files on open. An open that may create the file or appends to it does not follow a link at the
// file's name; a file it creates is readable and writable by the user alone (0600).
class W_File {
  public:
    enum : int {
        modeRead = 0x001,
        modeWrite = 0x002,
        modeAppend = 0x004,
        modeOpenExisting = 0x100,
        modeOpenAlways = 0x200,
        modeCreateAlways = 0x400,
    };
    enum : int { shareNone = 0, shareRead = 1, shareWrite = 2, shareReadWrite = 3 };

    W_File() = default;
    W_File(const W_File&) = delete;
    W_File& operator=(const W_File&) = delete;
    virtual ~W_File();

    OK_FAIL Open(const W_FSPathName& path, int mode, int share, W_Error& error);
    bool IsOpen() const { return fd_ >= 0; }
    // Closes the file (without a sync); harmless when not open. What a buffering writer still holds is
    // written first; a failure to write it goes to the active error handler.
    void Close();
    // Closes as above, with a failure to write what was held reported into `error` (W_FAIL). The file is
    // closed either way.
    OK_FAIL Close(W_Error& error);
    // Hands buffered data to the operating system.
    OK_FAIL Flush(W_Error& error);
    // Makes the written data durable on the storage device.
    OK_FAIL Sync(W_Error& error);
    // Moves to an offset from the start. The file layer knows where the system's position stands, so a move
    // to where the file is already costs no system call.
    OK_FAIL ToBof(W_Error& error = NoError());
    OK_FAIL Seek(int64_t offset, W_Error& error);
    // The size in bytes, 0 when the file is not open. Until the file is first read or written it is the
    // size the open saw.
    int64_t GetSize() const;
    // The offset of the operating system's file position, 0 when not open.
    int64_t GetPosition() const;
    const W_FSPathName& GetPath() const { return path_; }

  protected:
    // Called after Open and Seek: readers that buffer drop what they hold.
    virtual void OnPositionChanged() {}
    // Called before the file closes or its position moves, and by Flush and Sync: writers that buffer hand
    // what they hold to the operating system.
    virtual OK_FAIL WriteBuffered(W_Error&) { return W_SUCCESS; }
    // Bytes written by the caller that a buffering writer still holds.
    virtual size_t BufferedBytes() const { return 0; }
    // Reads up to `count` bytes; `read` gets the number read (0 at the end).
    OK_FAIL ReadRaw(void* buffer, size_t count, size_t& read, W_Error& error);
    OK_FAIL WriteRaw(const void* buffer, size_t count, W_Error& error);
    void ReportSystemError(W_Error& error, const char* what, int errnum) const;

    int fd_ = -1;
    W_FSPathName path_;
    // The system's position in the file as this layer moved it; -1 when it is not known (a file opened to
    // append, a failed move).
    int64_t offset_ = -1;
    // The size the open saw, until the file is first read or written; -1 otherwise.
    int64_t openSize_ = -1;
    bool append_ = false;
};

class W_BinaryFile : public W_File {
  public:
    // Reads up to `count` bytes; `read` gets the number read.
    OK_FAIL ReadData(void* buffer, size_t count, size_t& read, W_Error& error) {
        return ReadRaw(buffer, count, read, error);
    }
    // Reads exactly `count` bytes; fewer (the end of the file came first) is a failure.
    OK_FAIL ReadDataExact(void* buffer, size_t count, W_Error& error);
    // Writes all `count` bytes or fails.
    OK_FAIL WriteData(const void* buffer, size_t count, W_Error& error) {
        return WriteRaw(buffer, count, error);
    }
    OK_FAIL WriteDataExact(const void* buffer, size_t count, W_Error& error) {
        return WriteRaw(buffer, count, error);
    }
};

// A text file in UTF-8. Lines end with "\n"; ReadLine also takes "\r\n" and skips a leading byte-order mark.
class W_TextFile : public W_File {
  public:
    W_TextFile() = default;
    // Writes what is still held; a failure goes to the active error handler.
    ~W_TextFile() override;

    // Texts go out as UTF-8 through a buffer, handed to the file when it is full and on Flush, Sync, Seek
    // and Close. A write whose hand-over fails answers W_FAIL; what the buffer held is then dropped.
    OK_FAIL WriteString(const W_LStringW& text, W_Error& error);
    OK_FAIL WriteLine(const W_LStringW& text, W_Error& error);
    // The next line without its end; W_FAIL at the end of the file (error untouched) or on a failure.
    OK_FAIL ReadLine(W_LStringW& line, W_Error& error);

  private:
    static constexpr size_t kWriteBufferSize = 64 * 1024;

    void OnPositionChanged() override;
    OK_FAIL WriteBuffered(W_Error& error) override;
    size_t BufferedBytes() const override { return out_.size(); }
    OK_FAIL Put(const W_LStringW& text, bool lineEnd, W_Error& error);
    bool FillBuffer(W_Error& error);

    std::string buffer_;    // read ahead
    size_t bufferPos_ = 0;  // start of the next line in buffer_
    size_t searchPos_ = 0;  // where the search for its end goes on: every byte before it is no line end
    bool atStart_ = true;
    bool eof_ = false;
    std::string out_;  // written, not yet handed to the file
};

// Renames `from` over `to` in one step: readers see the old file or the new one, never a part.
OK_FAIL W_ReplaceFileAtomically(const W_FileName& from, const W_FileName& to, W_Error& error);
// Writes `bytes` to a temporary file beside `target`, makes it durable and renames it over `target`: a
// failed write leaves the old file as it was (and no temporary file behind). The temporary file has a
// random name, is created new (never through a link or over a file already there) and the document that
// results is readable and writable by the user alone (0600).
OK_FAIL W_WriteFileAtomically(const W_FileName& target, const void* bytes, size_t count, W_Error& error);

// One piece of a file's bytes, not owned.
struct W_ByteRange {
    const void* bytes;
    size_t count;
};
// The same durable replace, writing the ranges one after another as the file's bytes without joining them
// first. Empty ranges are allowed; `ranges` may be null when `rangeCount` is 0.
OK_FAIL W_WriteFileAtomically(const W_FileName& target, const W_ByteRange* ranges, size_t rangeCount,
                              W_Error& error);

// A file of fixed-size records. Read loads the whole file (wholeFile true) or keeps it open and reads a
// record on request. Only whole records count; a trailing partial record is left out (HasPartialRecord).
// The records' memory comes from the platform heap: a Read that cannot have it fails with a report naming
// the file and leaves the reader closed and empty.
class W_RandomFileReader {
  public:
    explicit W_RandomFileReader(size_t recordSize) : recordSize_(recordSize) {}
    W_RandomFileReader(const W_RandomFileReader&) = delete;
    W_RandomFileReader& operator=(const W_RandomFileReader&) = delete;
    virtual ~W_RandomFileReader() = default;

    bool Read(const W_FileName& file, W_Error& error, bool wholeFile = true);
    bool Read(const W_LStringW& path, W_Error& error, bool wholeFile = true) {
        return Read(W_FileName(path, false), error, wholeFile);
    }
    void Close();

    size_t GetRecordSize() const { return recordSize_; }
    int GetRecordCount() const { return count_; }
    // Did the file end in the middle of a record (those bytes are not part of any record)?
    bool HasPartialRecord() const { return partial_; }
    // The bytes of record `index` (GetRecordSize() of them), or an empty span when index is out of range or
    // the record cannot be read. Valid until the next GetRecord (file kept open) or Read/Close.
    std::span<const uint8_t> GetRecord(int index, W_Error& error = NoError()) const;

  private:
    size_t recordSize_;
    int count_ = 0;
    // The whole file's records (dataSize_ bytes of dataCapacity_), kept across reads of files that fit.
    W_ByteBlock data_;
    size_t dataSize_ = 0;
    size_t dataCapacity_ = 0;
    // The record read on request, taken when a file is opened to be read that way.
    mutable W_ByteBlock one_;
    mutable W_BinaryFile file_;
    bool whole_ = true;
    bool partial_ = false;
};

// The record reader giving typed records: T provides `static std::optional<T> FromBytes(std::span<const
// uint8_t>)`, decoding a record of the reader's record size.
template <class T>
class W_TypedRandomFileReader : public W_RandomFileReader {
  public:
    explicit W_TypedRandomFileReader(size_t recordSize) : W_RandomFileReader(recordSize) {}
    std::optional<T> GetTypedRecord(int index, W_Error& error = NoError()) const {
        std::span<const uint8_t> bytes = GetRecord(index, error);
        if (bytes.empty()) return std::nullopt;
        return T::FromBytes(bytes);
    }
};
