#pragma once

#include <array>
#include <stdexcept>
#include <string>
#include <string_view>

// Every error the program reports to the user derives from TProgramError;
// what() is the French message, UTF-8, exactly as the user sees it (the
// window adds the closing "." itself).
class TProgramError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An input/output error of the month-file loader, with its code.
class TInOutError : public TProgramError {
public:
    explicit TInOutError(int code);
    int Code() const { return Code_; }

private:
    int Code_;
};

// Every input/output error code the program raises, with its own message
// where it has one. A code without one, or any code not listed here, reads
// "Erreur E/S <code>".
inline constexpr int kErrorFileNotFound = 2;      // no such file, or a folder on the way is missing
inline constexpr int kErrorPathNotFound = 3;      // the name cannot lead to a file (see the loader)
inline constexpr int kErrorTooManyOpenFiles = 4;  // the program or the system has too many files open
inline constexpr int kErrorAccessDenied = 5;      // the file is there but cannot be read as a file
inline constexpr int kErrorNotEnoughMemory = 8;   // the system had no memory for the open
inline constexpr int kErrorSharingViolation = 32; // another program holds the file
inline constexpr int kErrorDiskRead = 100;        // the system failed a read of an open file
inline constexpr int kErrorFileNotAssigned = 102; // no month chosen: no file to open
inline constexpr int kErrorInvalidNumber = 106;   // a number field of a record is not a number

struct TInOutErrorText {
    int Code;
    std::string_view Message; // UTF-8
};

inline constexpr std::array<TInOutErrorText, 4> kInOutErrorTexts{{
    {kErrorFileNotFound, "Impossible de trouver le fichier spécifié"},
    {kErrorTooManyOpenFiles, "Trop de fichiers ouverts"},
    {kErrorAccessDenied, "Accès au fichier refusé"},
    {kErrorInvalidNumber, "Saisie numérique incorrecte"},
}};

// The message of an input/output error code, from the table above.
std::string InOutErrorMessage(int code);

// A floating-point fault found by an explicit check: the program never lets
// an infinity or a NaN through.
class TFloatError : public TProgramError {
public:
    enum class TKind { Overflow, InvalidOperation };
    explicit TFloatError(TKind kind);
    TKind Kind() const { return Kind_; }

private:
    TKind Kind_;
};

std::string FloatErrorMessage(TFloatError::TKind kind);

// The text of the error box: the message with a "." appended when the code of
// its last character is above 46, the code of "." itself. Works on the UTF-8
// bytes: a last character beyond ASCII ends in a byte above 127, so it is
// followed by a "." too.
std::string ErrorBoxText(std::string_view message);
