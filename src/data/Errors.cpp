/*
 * Builds the French messages carried by the error classes, and the text of the error box.
 */
#include "data/Errors.h"

std::string InOutErrorMessage(int code) {
    for (const TInOutErrorText& text : kInOutErrorTexts) {
        if (text.Code == code)
            return std::string(text.Message);
    }
    // A code outside the table, such as kErrorDiskRead, gives "Erreur E/S 100".
    return "Erreur E/S " + std::to_string(code);
}

TInOutError::TInOutError(int code) : TProgramError(InOutErrorMessage(code)), Code_(code) {}

std::string FloatErrorMessage(TFloatError::TKind kind) {
    switch (kind) {
    case TFloatError::TKind::Overflow:
        return "Débordement de virgule flottante";
    case TFloatError::TKind::InvalidOperation:
        break;
    }
    return "Opération en virgule flottante incorrecte";
}

TFloatError::TFloatError(TKind kind) : TProgramError(FloatErrorMessage(kind)), Kind_(kind) {}

std::string ErrorBoxText(std::string_view message) {
    std::string text(message);
    // Without the cast, a byte above 127 would be negative where char is signed, and "é" would get
    // no point. "!" is 33, below 46, so it gets none.
    if (!text.empty() && static_cast<unsigned char>(text.back()) > '.')
        text += '.';
    return text;
}
