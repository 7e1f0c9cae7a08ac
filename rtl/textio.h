#pragma once
// Text files with the file rules: input accepts LF, CR and CR LF; output writes CR LF.
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace rtl {

// The input line rule: a line ends at LF, CR or CR LF. The line that starts at p, without its end;
// p moves to the start of the next line (end when there is none).
std::string_view nextLine(const char*& p, const char* end);

// Reads a whole text file into memory and hands out numbers, lines and line skips.
class TextReader {
public:
    TextReader() = default;
    explicit TextReader(const std::string& path);   // throws RunError("File not found")
    void open(const std::string& path);
    // Reads text held in memory by the same rules; name stands for the file in messages.
    void openText(std::string text, const std::string& name);
    bool isOpen() const { return open_; }
    void close();

    // True when nothing but the end of the file is left.
    bool eof() const { return pos_ >= buf_.size(); }
    // True at a line end or the end of the file.
    bool eoln() const;
    // eof() after skipping blanks, tabs and line ends.
    bool seekEof();

    // Free-format numbers: skip blanks, tabs and line ends, read one token up to the next of them.
    // A real at the end of the file or a bad token raises RunError("Invalid input") naming the
    // file and the line; an integer at the end of the file reads as 0.
    double readReal();
    // A real stored in 32 bits: beyond the float range is "Invalid input" too.
    float readFloat();
    int64_t readInt();
    // An integer beyond the int32 range is "Invalid input" too.
    int32_t readInt32();

    // The rest of the current line (without its end); moves to the next line. At the end: "".
    std::string readLine();
    // Skips the rest of the current line and its end.
    void skipLine();

    const std::string& path() const { return path_; }
    // Number (from 1) of the line that holds the last character read; for messages.
    int64_t lineNumber() const;

private:
    bool nextToken(const char*& b, const char*& e);
    int64_t lineAt(size_t at) const;  // the 1-based line that byte offset at lies on
    [[noreturn]] void badInput(size_t at) const;
    [[noreturn]] void badTokenFrom(size_t at) const;  // badInput at the first token from at
    std::string path_;
    std::vector<char> buf_;
    size_t pos_ = 0;
    bool open_ = false;
};

// Opens a file for reading in binary; RunError naming the file when it is missing ("File not
// found"), not readable ("Access denied"), a folder (kIsFolder) or any other thing that is not a
// regular file (kNotAFile: a pipe, a device, a socket), the last at once, without waiting for a
// writer. Every reader of the system opens its files here.
std::FILE* openForReading(const std::string& path);

// RunError for a file that could not be made or written, by the error number err, naming path
// (the name the user knows it by, whatever temporary name was written): "File not found" with the
// reason for a missing folder, "Access denied", else "Disk write error" with the system's reason.
[[noreturn]] void failCreating(const std::string& path, int err);
[[noreturn]] void writeFailed(const std::string& path, int err);

// Buffered CR LF text writer; every write is checked (RunError "Disk write error").
class TextWriter {
public:
    TextWriter() = default;
    // append: open for appending, creating the file when missing.
    explicit TextWriter(const std::string& path, bool append = false);
    ~TextWriter();
    TextWriter(const TextWriter&) = delete;
    TextWriter& operator=(const TextWriter&) = delete;

    void open(const std::string& path, bool append = false);  // throws RunError on failure
    bool isOpen() const { return f_ != nullptr; }
    void close();  // flushes and checks; throws on failure

    TextWriter& write(const std::string& s);
    TextWriter& write(const char* s);
    TextWriter& write(char c);
    TextWriter& write(const char* p, size_t n);
    TextWriter& writeln(const std::string& s = std::string());  // s + CR LF

    TextWriter& operator<<(const std::string& s) { return write(s); }
    TextWriter& operator<<(const char* s) { return write(s); }
    TextWriter& operator<<(char c) { return write(c); }

private:
    void raw(const char* p, size_t n);
    std::FILE* f_ = nullptr;
    std::string path_;
};

// A new file written at given byte offsets, from several threads at once, under a temporary
// name; commit() puts it in place of the final file in one step. Every write is checked
// (RunError "Disk write error"). A file not committed is removed, the final file left as it was.
class BlockFile {
public:
    // Creates path + ".tmp" (an old file of that name is replaced); RunError when it cannot.
    explicit BlockFile(const std::string& path);
    ~BlockFile();
    BlockFile(const BlockFile&) = delete;
    BlockFile& operator=(const BlockFile&) = delete;

    // Writes n bytes at offset; safe to call from several threads for ranges that do not overlap.
    // The writes go one at a time, as writes to one file do in the system anyway.
    void writeAt(uint64_t offset, const char* p, size_t n);
    // As writeAt when no other write is under way; else writes nothing and gives false, so that
    // the caller goes on with other work instead of waiting.
    bool tryWriteAt(uint64_t offset, const char* p, size_t n);
    // Closes the file and renames it to the final name; RunError when either fails.
    void commit();

private:
    void write(uint64_t offset, const char* p, size_t n);

    std::string path_, part_;
    int fd_ = -1;
    [[maybe_unused]] std::FILE* f_ = nullptr;  // where positioned writes are not available
    std::mutex mu_;                            // one write at a time
    bool committed_ = false;
};

// Whole-file helpers.
std::vector<std::string> readAllLines(const std::string& path);  // throws RunError("File not found")
// CR LF; the file is replaced as a whole (replaceFile).
void writeAllLines(const std::string& path, const std::vector<std::string>& lines);

}  // namespace rtl
