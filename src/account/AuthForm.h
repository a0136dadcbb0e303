#pragma once

#include <QString>

// What the sign-in sheet checks before it lets the user submit.
namespace parlivo {

enum class AuthMode { login, signup, verify };

struct AuthFields
{
    QString fullName;
    QString email;
    QString password;
    QString confirmPassword;
    QString verificationCode;
};

// The number of user-perceived characters (extended grapheme clusters) in `text`.
int characterCount(const QString &text);

// Text equality under which canonically equivalent texts are equal ("é" precomposed equals "e" + U+0301).
bool sameText(const QString &a, const QString &b);

// Whether the submit button is enabled. Nothing is trimmed: spaces count.
// login: e-mail and password not empty. signup: name and e-mail not empty, a password of at least 6
// characters, and its confirmation the same text. verify: a code of exactly 6 characters, of any kind.
bool isFormValid(AuthMode mode, const AuthFields &fields);

enum class AuthField { fullName, email, password, confirmPassword, verificationCode };

// The field a refused submit sends the user back to, the one to correct first: the confirmation when the
// passwords differ, the password of a refused login, the address of a refused sign-up, the code.
AuthField fieldAtFault(AuthMode mode, bool passwordsDiffer);

}  // namespace parlivo
