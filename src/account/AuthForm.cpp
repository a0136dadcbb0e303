#include "account/AuthForm.h"

#include <QTextBoundaryFinder>

namespace parlivo {

int characterCount(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

bool sameText(const QString &a, const QString &b)
{
    return a == b || a.normalized(QString::NormalizationForm_C) == b.normalized(QString::NormalizationForm_C);
}

bool isFormValid(AuthMode mode, const AuthFields &fields)
{
    switch (mode) {
    case AuthMode::login:
        return !fields.email.isEmpty() && !fields.password.isEmpty();
    case AuthMode::signup:
        return !fields.fullName.isEmpty() && !fields.email.isEmpty() && characterCount(fields.password) >= 6
            && sameText(fields.password, fields.confirmPassword);
    case AuthMode::verify:
        return characterCount(fields.verificationCode) == 6;
    }
    return false;
}

AuthField fieldAtFault(AuthMode mode, bool passwordsDiffer)
{
    switch (mode) {
    case AuthMode::login:
        return AuthField::password;
    case AuthMode::signup:
        return passwordsDiffer ? AuthField::confirmPassword : AuthField::email;
    case AuthMode::verify:
        return AuthField::verificationCode;
    }
    return AuthField::email;
}

}  // namespace parlivo
