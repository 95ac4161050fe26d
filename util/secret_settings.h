#pragma once

#include <QString>

// The program's secrets (pass phrases, cipher keys) live in a small settings file of the program,
// "segredos.conf" in the program folder, meant to be readable by its owner alone (mode 0600).
// Each line is name=value (UTF-8); blank lines and lines starting with "#" or ";" are ignored.
// A secret missing from the file, or a missing file, gives the built-in default. Values are never
// logged or shown.

namespace tavir {

//! The path of the secrets file.
QString secretSettingsFile();
//! The value of a secret, or `defaultValue` when it is not set; raises EInOutError when the file
//! exists but cannot be read.
QString secretSetting(const QString &name, const QString &defaultValue);

} // namespace tavir
