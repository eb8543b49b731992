; The Windows installer: the program's folder for the current user, without administrator
; rights. scripts/build-windows runs makensis with:
;   VERSION   the program's version (2.1.0)
;   SOURCE    the folder to install (build-windows/floor-sensor-config-windows)
;   FILES     a generated list of its files: FSC_INSTALL_FILES and FSC_REMOVE_FILES, so that
;             the uninstaller removes exactly what was installed
;   ICON      the program's .ico
;   OUTFILE   the installer to write
; /S installs silently (for IT); the uninstaller takes /S too.
; A 64-bit installer for a 64-bit program: it needs no 32-bit layer (WOW64, or Wine's 32-bit
; part) and sees the registry as the program does.
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user
ManifestDPIAware true

!define APP "floor-sensor-config"
!define NAME_ZH "楼层传感器配置"
!define NAME_EN "Floor Sensor Config"
!define PUBLISHER "floor-sensor-config maintainers"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${APP}"

!include "MUI2.nsh"
!include "FileFunc.nsh"
!include "${FILES}"

Name "${NAME_ZH} ${VERSION}"
OutFile "${OUTFILE}"
; The user's own programs folder (Windows' per-user place); an earlier installation's folder
; wins, so installing over it upgrades in place.
InstallDir "$LOCALAPPDATA\Programs\${APP}"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=0 "ProductName" "${NAME_ZH} (${NAME_EN})"
VIAddVersionKey /LANG=0 "FileDescription" "${NAME_ZH} 安装程序 (${NAME_EN} setup)"
VIAddVersionKey /LANG=0 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=0 "LegalCopyright" "© 2026 ${PUBLISHER}"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN "$INSTDIR\${APP}.exe"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "SimpChinese"
!insertmacro MUI_LANGUAGE "English"

Section
    SetShellVarContext current
    ; An earlier version: its own uninstaller removes the files that version installed (one
    ; this version lacks would stay behind otherwise); _? runs it in place and waits for it.
    ; It keeps its own executable, which is overwritten below.
    IfFileExists "$INSTDIR\uninstall.exe" 0 fresh
        ExecWait '"$INSTDIR\uninstall.exe" /S _?=$INSTDIR'
    fresh:
    !insertmacro FSC_INSTALL_FILES
    WriteUninstaller "$INSTDIR\uninstall.exe"

    CreateShortcut "$SMPROGRAMS\${NAME_ZH}.lnk" "$INSTDIR\${APP}.exe" "" "$INSTDIR\${APP}.exe" 0 \
        "" "" "${NAME_EN}"
    CreateShortcut "$SMPROGRAMS\${NAME_EN}.lnk" "$INSTDIR\${APP}.exe" "" "$INSTDIR\${APP}.exe" 0 \
        "" "" "${NAME_ZH}"

    ; What Windows' "Apps" list shows, and how it uninstalls.
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${NAME_ZH} (${NAME_EN})"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${APP}.exe,0"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
    ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

; Removes the files this version installed and the folders they made, if nothing else is in
; them; what the user put there stays, and so do the tool's settings.
Section "Uninstall"
    SetShellVarContext current
    !insertmacro FSC_REMOVE_FILES
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
    Delete "$SMPROGRAMS\${NAME_ZH}.lnk"
    Delete "$SMPROGRAMS\${NAME_EN}.lnk"
    DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
