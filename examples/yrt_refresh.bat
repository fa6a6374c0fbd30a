@echo off
rem yrt_refresh.bat: rebuilds both bulletins of the board during the month, so
rem that the callers see this month's standings and not those of the last
rem close. A daily task runs it in the board's folder, the one that holds
rem yrt_post.cfg and yrt_1st.bat (see the README, Windows Task Scheduler).
rem
rem It prints nothing and ends with errorlevel 0 on a normal day, and on the
rem days it leaves alone: the day of the month close and the days of a month
rem whose close has not run yet (yrt_1st.done, the record of
rem yrtfirst --catch-up, must name this month as done, written on an earlier
rem day; without it only the 1st is left alone), and while a month close runs
rem or was stopped half way (the close itself reports what to do). Windows
rem gives the date in the format of the machine's language, so PowerShell
rem reads it (errorlevel 10: leave the day alone). Any other failure is printed, and the errorlevel is 1.
rem yrtcheck says what this file would do today by the same rules, in its
rem section "Bulletin refresh": a change to the rules here is a change there.
setlocal
powershell -NoProfile -Command "$today = Get-Date; $record = 'yrt_1st.done'; if (Test-Path $record) { $line = Get-Content $record -TotalCount 1; if ($line -ne $today.ToString('yyyy-MM') + ' done') { exit 10 }; if ((Get-Item $record).LastWriteTime.Date -eq $today.Date) { exit 10 } } elseif ($today.Day -eq 1) { exit 10 }; exit 0"
if %errorlevel% EQU 10 exit /b 0
if errorlevel 1 goto no_date
call :step yrtmonth
if errorlevel 2 exit /b 0
if errorlevel 1 exit /b 1
call :step yrtall
if errorlevel 2 exit /b 0
if errorlevel 1 exit /b 1
exit /b 0

:step
%1 >yrt_refresh.out 2>yrt_refresh.err
if errorlevel 1 goto failed
for %%F in (yrt_refresh.out) do set size=%%~zF
if %size% GTR 0 goto failed
del yrt_refresh.out yrt_refresh.err
exit /b 0
:failed
findstr /c:"month close" yrt_refresh.err >nul
if not errorlevel 1 goto quiet
echo yrt_refresh: %1 failed: 1>&2
type yrt_refresh.out 1>&2
type yrt_refresh.err 1>&2
del yrt_refresh.out yrt_refresh.err
exit /b 1
:quiet
del yrt_refresh.out yrt_refresh.err
exit /b 2
:no_date
echo yrt_refresh: PowerShell could not tell the date; nothing was rebuilt 1>&2
exit /b 1
