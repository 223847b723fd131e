#pragma once

#include <string_view>

namespace skavn::messages {

// Every text of the lines a run can end with, written once for the program and for what checks
// its output.
// Their wording is the program's from its first versions, which scripts match on.

inline constexpr std::string_view kUsage = "Usage: SKAVN <Sourcefile> <TargetDirectory>";
// Misspelt in every version; kept because scripts match on it.
inline constexpr std::string_view kReadingBeyondEnd = "Reading beyound end of file.";
inline constexpr std::string_view kNotOle2 = "not ole2 file.";
inline constexpr std::string_view kUnsupportedBlockSize = "unsupported block size.";
inline constexpr std::string_view kInvalidBatNumber = "invalid BAT number";
inline constexpr std::string_view kBlockChainLoop = "Loop in block chain.";
inline constexpr std::string_view kInvalidEntryIndex = "Access to invalid directory entry index.";
inline constexpr std::string_view kDirectoryLoop = "Loop in directory chain.";
inline constexpr std::string_view kBlocksUsedTwice = "Blocks are used more than once.";
inline constexpr std::string_view kSmallBlockBehindEnd = "Small block read behind end of stream";

// Forms that a number completes: eight hexadecimal digits after each of these ...
inline constexpr std::string_view kInvalidBigBlockNumber = "Invalid big block number:";
inline constexpr std::string_view kInvalidSmallBlockNumber = "Invalid small block number:";
// ... a position in hexadecimal, then a decimal status or count after the second part.
inline constexpr std::string_view kSeekError = "Seek error: ";
inline constexpr std::string_view kSeekErrorStatus = ", rc=";
inline constexpr std::string_view kBlockReadError = "Block read error:";
inline constexpr std::string_view kBlockReadErrorCount = ",l=";

// A file that cannot be opened or created is named, then this, then its status text.
inline constexpr std::string_view kNameSeparator = ": ";

// The texts of the stream status codes (base/stream_status.h), which every failed stream
// ends the run with.
inline constexpr std::string_view kErrorAccessingFile = "Error accessing file.";
inline constexpr std::string_view kErrorOpeningStream = "Error opening stream.";
inline constexpr std::string_view kStreamReadEndOfFile = "Stream read error (end of file).";
inline constexpr std::string_view kErrorWritingToStream = "Error writing to stream.";
inline constexpr std::string_view kGetError = "Get Error.";
inline constexpr std::string_view kPutError = "Put Error.";
// The text of any other code: this, then the code in decimal.
inline constexpr std::string_view kUnknownStreamError = "Unknown stream error ";

// The run-time error report on standard error (base/runtime_error.h): this, the error number,
// the second part and what failed. Scripts go by the first part and the number, which is also
// the exit status; what failed is said in this program's own words.
inline constexpr std::string_view kRuntimeError = "Runtime error ";
inline constexpr std::string_view kRuntimeErrorWhat = ": ";
inline constexpr std::string_view kWriteError = "write error";
inline constexpr std::string_view kOutOfMemory = "out of memory";

}  // namespace skavn::messages
