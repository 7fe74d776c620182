@echo off
rem LTEST [d:] [TWO or ONE] checks LAUNCH.EXE on this PC; see README.TXT.
rem   d:   the drive for the scratch directory d:\3D (default C:); the
rem        log d:\LTEST.LOG is all that stays there afterwards
rem   TWO  also a TwoDrive run: CORVISTAPRG in B:, QRLSWAP1 in A:
rem   ONE  also a SingleDrive run: QRLSWAP1, QRLSWAP2, CORVISTAPRG in A:
rem If the PC hangs in a check, that is the finding: restart it, write
rem down the last lines on the screen and keep d:\LTEST.LOG. The next
rem LTEST on that drive removes what the hung run left and says so.
set HOST_SYSDRV=%1
if "%1"=="" set HOST_SYSDRV=C:
if exist LTCHECK.EXE goto here
if exist A:\LTCHECK.EXE goto froma
echo FAIL  setup: no LTCHECK.EXE here nor in A:\ (run LTEST where the kit is)
echo LTEST: 0 passed, 1 failed
goto end
:here
LTCHECK START %HOST_SYSDRV% %2
goto started
:froma
A:\LTCHECK START %HOST_SYSDRV% %2
:started
rem 0: hard-disk runs only, 2: and TWO, 3: and ONE; anything else: stop.
if errorlevel 4 goto end
if errorlevel 1 if not errorlevel 2 goto end
set LTF=
if errorlevel 2 set LTF=90
if errorlevel 3 set LTF=C0
if not exist %HOST_SYSDRV%\3D\LTEST.TAG goto end
set HOST_LOG=%HOST_SYSDRV%\3D\H.LOG
set GUEST_LOG=%HOST_SYSDRV%\3D\G.LOG
set UTIL_LOG=U.LOG
set GUEST_FILES=C DEF_DATA.3D,C 3DCONFIG.3DS

rem Run 1: hard disk, no station code.
%HOST_SYSDRV%
cd \3D
set LTRC=
%HOST_SYSDRV%\3D\LTCHECK READY 1
if errorlevel 1 goto done
LAUNCH /RUN HOST.EXE
if errorlevel 1 set LTRC=1
%HOST_SYSDRV%\3D\LTCHECK RUN 1

rem Run 2: hard disk, station code 07 in the swap and data file names.
%HOST_SYSDRV%
cd \3D
set LTRC=
set HOST_STATION=07
%HOST_SYSDRV%\3D\LTCHECK READY 2
if errorlevel 1 goto done
LAUNCH /RUN HOST.EXE
if errorlevel 1 set LTRC=1
%HOST_SYSDRV%\3D\LTCHECK RUN 2
set HOST_STATION=
set GUEST_FILES=

rem Run 3, when asked for: the floppy disks, with the launcher's prompts.
if "%LTF%"=="" goto done
%HOST_SYSDRV%
cd \3D
set LTRC=
set HOST_FLAGS=%LTF%
set HOST_RETDRV=%HOST_SYSDRV%
if "%LTF%"=="C0" set HOST_PARAS=5100
%HOST_SYSDRV%\3D\LTCHECK READY 3
if errorlevel 1 goto done
pause
LAUNCH /RUN HOST.EXE
if errorlevel 1 set LTRC=1
%HOST_SYSDRV%\3D\LTCHECK RUN 3

:done
%HOST_SYSDRV%\3D\LTCHECK DONE
:end
set LTF=
set LTRC=
set HOST_LOG=
set GUEST_LOG=
set UTIL_LOG=
set GUEST_FILES=
set HOST_STATION=
set HOST_FLAGS=
set HOST_RETDRV=
set HOST_PARAS=
set HOST_SYSDRV=
