/*
 * Maps the section-and-key store onto one QSettings object: each section becomes a lower-cased
 * group and each key a value in it, both named by keyPath. Getters return the caller's default (or
 * nothing, for binary) when the key is absent; setters hand values to QSettings. flush and the
 * destructor call sync so pending values reach the file.
 */
#include "QtSettingsStore.h"

#include "SettingsSection.h"

#include <QByteArray>
#include <QSettings>
#include <QString>
#include <QVariant>

namespace {

// "/" and "\" separate groups in QSettings; keep them inside one name.
QString keyPath(const std::string& section, const std::string& key)
{
    // Folding first makes "Settings" and "settings" one group; the replacements then keep a
    // separator inside a name from opening a nested group, e.g. section "Recent/Files" with key
    // "File1" becomes "recent_files/File1".
    QString s = QString::fromStdString(foldSectionName(section));
    QString k = QString::fromStdString(key);
    s.replace(QLatin1Char('/'), QLatin1Char('_')).replace(QLatin1Char('\\'), QLatin1Char('_'));
    k.replace(QLatin1Char('/'), QLatin1Char('_')).replace(QLatin1Char('\\'), QLatin1Char('_'));
    return s + QLatin1Char('/') + k;
}

} // namespace

// INI format in user scope, named by the organisation and application constants, so QSettings
// picks the per-user file location.
QtSettingsStore::QtSettingsStore()
    : m_settings(std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                             QString::fromUtf8(kOrganisation), QString::fromUtf8(kApplication)))
{
}

QtSettingsStore::QtSettingsStore(const std::string& iniFile)
    : m_settings(std::make_unique<QSettings>(QString::fromStdString(iniFile), QSettings::IniFormat))
{
}

QtSettingsStore::~QtSettingsStore()
{
    // Writes values set since the last flush before the QSettings object is destroyed.
    m_settings->sync();
}

int QtSettingsStore::getInt(const std::string& section, const std::string& key, int def) const
{
    const QVariant v = m_settings->value(keyPath(section, key));
    // An absent key gives an invalid QVariant; a present value that is not a whole number, e.g.
    // "abc", fails toInt and also falls back to def.
    if (!v.isValid())
        return def;
    bool ok = false;
    const int i = v.toInt(&ok);
    return ok ? i : def;
}

void QtSettingsStore::setInt(const std::string& section, const std::string& key, int value)
{
    m_settings->setValue(keyPath(section, key), value);
}

std::string QtSettingsStore::getString(const std::string& section, const std::string& key,
                                       const std::string& def) const
{
    const QVariant v = m_settings->value(keyPath(section, key));
    if (!v.isValid())
        return def;
    // Any stored value is turned into text here, with no check of its kind.
    return v.toString().toStdString();
}

void QtSettingsStore::setString(const std::string& section, const std::string& key, const std::string& value)
{
    m_settings->setValue(keyPath(section, key), QString::fromStdString(value));
}

std::optional<std::vector<std::uint8_t>> QtSettingsStore::getBinary(const std::string& section,
                                                                    const std::string& key) const
{
    const QVariant v = m_settings->value(keyPath(section, key));
    // Only an absent key gives nothing; a stored empty value gives an empty vector.
    if (!v.isValid())
        return std::nullopt;
    const QByteArray b = v.toByteArray();
    return std::vector<std::uint8_t>(b.begin(), b.end());
}

void QtSettingsStore::setBinary(const std::string& section, const std::string& key,
                                const std::vector<std::uint8_t>& value)
{
    // The bytes are copied into a QByteArray of the same length; an empty vector stores an empty
    // array.
    m_settings->setValue(keyPath(section, key),
                         QByteArray(reinterpret_cast<const char*>(value.data()), static_cast<qsizetype>(value.size())));
}

void QtSettingsStore::flush()
{
    m_settings->sync();
}

std::string QtSettingsStore::fileName() const
{
    return m_settings->fileName().toStdString();
}
