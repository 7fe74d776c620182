@echo off
rem LTEST [d:] [TWO or ONE] checks LAUNCH.EXE on this PC; see README.TXT.
rem   d:   the drive for the scratch directory d:\3D (default C:); the
rem        log d:\LTEST.LOG is all that stays there afterwards
rem   TWO  also a TwoDrive run: CORVISTAPRG in B:, QRLSWAP1 in A:
rem   ONE  also a SingleDrive run: QRLSWAP1, QRLSWAP2, CORVISTAPRG in A:
rem If the PC hangs in a check, that is the finding: restart it, write
rem down the last lines on the screen and keep d:\LTEST.LOG. The next
rem LTEST on that drive removes what the hung run left and says so.
rem LTEST sets no variables: LTCHECK gives each run its settings.
if "%1"=="" %0 C:
if exist LTCHECK.EXE goto here
if exist A:\LTCHECK.EXE goto froma
echo FAIL  setup: no LTCHECK.EXE here nor in A:\ (run LTEST where the kit is)
echo LTEST: 0 passed, 1 failed
goto end
:here
LTCHECK START %1 %2
goto started
:froma
A:\LTCHECK START %1 %2
:started
if errorlevel 1 goto end

rem Runs 1 and 2: hard disk, without and with station code 07.
%1\3D\LTCHECK RUN 1 %1
if errorlevel 1 goto done
%1\3D\LTCHECK RUN 2 %1
if errorlevel 1 goto done
rem Where DOS has upper memory free: a run with LH LAUNCH.
%1\3D\LTCHECK RUN LH %1
if errorlevel 1 goto done

rem When asked for: the floppy disks, with the launcher's prompts.
%1\3D\LTCHECK READY DISK %1
if errorlevel 1 goto done
pause
%1\3D\LTCHECK RUN DISK %1

:done
%1\3D\LTCHECK DONE %1
:end
