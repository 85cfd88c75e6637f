// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/TAutoRun.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>

// Each of the five run types maps to its own subkey name below the same base path.
QString RunKeyPath(TRunType type)
{
    const QString base = QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\");
    switch (type) {
    case TRunType::rtRun:
        return base + QStringLiteral("Run");
    case TRunType::rtRunOnce:
        return base + QStringLiteral("RunOnce");
    case TRunType::rtRunOnceEx:
        return base + QStringLiteral("RunOnceEx");
    case TRunType::rtRunServices:
        return base + QStringLiteral("RunServices");
    case TRunType::rtRunServicesOnce:
        return base + QStringLiteral("RunServicesOnce");
    }
    // Reached only for a value outside the five enumerators, which falls back to the Run list.
    return base + QStringLiteral("Run");
}

// Worked example: the path /opt/a"b first becomes /opt/a\"b, then the doubling gives /opt/a\\"b,
// returned as "/opt/a\\"b"; 50% in a path becomes 50%%.
QString DesktopExecValue(const QString& programPath)
{
    // Quoted argument: ", `, $ and \ take a backslash; then the string value doubles every
    // backslash, and % is doubled for the field codes.
    QString quoted;
    for (const QChar c : programPath) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        quoted += c;
    }
    // This doubling runs after the quoting loop, so the backslashes added there are doubled too.
    quoted.replace(QStringLiteral("\\"), QStringLiteral("\\\\"));
    quoted.replace(QStringLiteral("%"), QStringLiteral("%%"));
    return u'"' + quoted + u'"';
}

XdgAutostartStore::XdgAutostartStore(const QString& dir) : m_dir(dir)
{
    // An empty dir means the user's config location plus "/autostart".
    if (m_dir.isEmpty())
        m_dir = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                QStringLiteral("/autostart");
}

QString XdgAutostartStore::path(const QString& name) const
{
    return m_dir + u'/' + name + QStringLiteral(".desktop");
}

bool XdgAutostartStore::exists(const QString& name) const
{
    return QFile::exists(path(name));
}

bool XdgAutostartStore::write(const QString& name, const QString& programPath)
{
    // mkpath also succeeds when the directory already exists, and creates any missing parents.
    if (!QDir().mkpath(m_dir))
        return false;
    // QSaveFile writes to a temporary file and renames it only on commit, so a failed write leaves
    // an existing entry untouched.
    QSaveFile file(path(name));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // TryExec keeps the session from starting a program that was removed meanwhile; it is a plain
    // string value, where only the backslash and the line breaks take an escape.
    QString tryExec = programPath;
    tryExec.replace(QStringLiteral("\\"), QStringLiteral("\\\\"))
        .replace(QStringLiteral("\n"), QStringLiteral("\\n"))
        .replace(QStringLiteral("\r"), QStringLiteral("\\r"));
    const QString text = QStringLiteral("[Desktop Entry]\nType=Application\nName=") + name +
                         QStringLiteral("\nTryExec=") + tryExec + QStringLiteral("\nExec=") +
                         DesktopExecValue(programPath) +
                         QStringLiteral("\nTerminal=false\nX-GNOME-Autostart-enabled=true\n");
    file.write(text.toUtf8());
    // A failed write makes commit return false, so only this return value needs checking.
    return file.commit();
}

bool XdgAutostartStore::remove(const QString& name)
{
    // False also when no such entry file exists.
    return QFile::remove(path(name));
}

RegistryRunStore::RegistryRunStore(TRunType type)
    : m_key(QStringLiteral("HKEY_LOCAL_MACHINE\\") + RunKeyPath(type))
{
}

bool RegistryRunStore::exists(const QString& name) const
{
    return QSettings(m_key, QSettings::NativeFormat).contains(name);
}

bool RegistryRunStore::write(const QString& name, const QString& programPath)
{
    QSettings key(m_key, QSettings::NativeFormat);
    key.setValue(name, QDir::toNativeSeparators(programPath));
    // sync pushes the value out now, so status shows a refused write, such as missing rights on
    // the machine-wide key.
    key.sync();
    return key.status() == QSettings::NoError;
}

bool RegistryRunStore::remove(const QString& name)
{
    QSettings key(m_key, QSettings::NativeFormat);
    key.remove(name);
    key.sync();
    return key.status() == QSettings::NoError;
}

std::unique_ptr<AutoRunStore> SystemAutoRunStore(TRunType type)
{
#ifdef Q_OS_WIN
    return std::make_unique<RegistryRunStore>(type);
#else
    // The desktop knows one kind of start-up list: programs started at log-in.
    if (type != TRunType::rtRun)
        return nullptr;
    return std::make_unique<XdgAutostartStore>();
#endif
}

TAutoRun::TAutoRun(std::unique_ptr<AutoRunStore> store, const QString& programPath)
    : m_store(std::move(store)), m_programPath(programPath)
{
}

TAutoRun::~TAutoRun()
{
    // Attaching a check box turns m_autoRegister off, so this runs only for instances that never
    // had a box.
    if (m_autoRegister)
        Register();
}

void TAutoRun::setAutoRegister(bool on)
{
    // While a box is attached, only the box decides; detaching does not turn auto-registration
    // back on.
    if (!m_setChecked)
        m_autoRegister = on;
}

void TAutoRun::attachCheckBox(std::function<void(bool)> setChecked)
{
    m_setChecked = std::move(setChecked);
    m_autoRegister = false;
}

void TAutoRun::detachCheckBox()
{
    m_setChecked = nullptr;
}

AutoRunStore* TAutoRun::store()
{
    // An injected store always wins; the system store is used only when none was given.
    if (m_store)
        return m_store.get();
    // The system store is rebuilt when RunType changed since it was made; a null result, such as
    // rtRunOnce off Windows, is asked for again at each call.
    if (!m_systemStore || m_systemStoreType != RunType) {
        m_systemStore = SystemAutoRunStore(RunType);
        m_systemStoreType = RunType;
    }
    return m_systemStore.get();
}

bool TAutoRun::Register()
{
    AutoRunStore* entries = store();
    // An existing entry makes this return false without writing, so an entry naming another path
    // is kept.
    if (AppItemName.isEmpty() || !entries || entries->exists(AppItemName))
        return false;
    const QString program = m_programPath.isEmpty() ? QCoreApplication::applicationFilePath() : m_programPath;
    if (!entries->write(AppItemName, program))
        return false;
    // The box is ticked only after a successful write; the box does not ask back, so this does not
    // re-enter CheckBoxChanged.
    if (m_setChecked)
        m_setChecked(true);
    return true;
}

bool TAutoRun::Unregister()
{
    AutoRunStore* entries = store();
    if (AppItemName.isEmpty() || !entries || !entries->exists(AppItemName))
        return false;
    if (!entries->remove(AppItemName))
        return false;
    if (m_setChecked)
        m_setChecked(false);
    return true;
}

void TAutoRun::CheckBoxChanged(bool checked)
{
    // Ticking when the entry already exists, or clearing when none exists, changes nothing and the
    // box keeps its state.
    if (checked)
        Register();
    else
        Unregister();
}

void TAutoRun::Loaded()
{
    AutoRunStore* entries = store();
    // Without a box, a store or a name, the box's state is left as it is.
    if (m_setChecked && entries && !AppItemName.isEmpty())
        m_setChecked(entries->exists(AppItemName));
}
