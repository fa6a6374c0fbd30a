@echo off
rem yrt_1st.bat: closes the board's month. yrtfirst calls it on the first day
rem of every month (yrtfirst --catch-up: at its first run in a month), in the
rem board's folder (the one that holds yrt_post.cfg), and waits for it. The
rem programs are found in that folder or on PATH. yrtfirst hands it the month
rem it closes in YRT_MONTH (YYYY-MM); run by hand, set it first
rem (set YRT_MONTH=2026-12).
rem
rem The order matters, because yrtroll folds every user's month counter into
rem the stored total and then sets the counter to 0:
rem   1. yrtmonth first: the monthly bulletin of the month just ended can only
rem      be written while the month counters still hold that month.
rem   2. A copy of the user file as it is before the close, beside it, named
rem      by the month closed: USERS.DAT.2026-12 for the user file USERS.DAT of
rem      settings line 1. It is written to USERS.DAT.2026-12.new and only then
rem      given its name, so that a copy with that name is whole. A month's
rem      copy is made once: a second run for the same month keeps the copy
rem      from before its close. The copies of the last 12 months are kept;
rem      older ones are removed.
rem   3. yrtroll closes the month.
rem   4. yrtall last: it ranks the stored totals, which include the month just
rem      closed only once yrtroll has added it in.
rem
rem A program that can't do its job prints a message (a successful run prints
rem nothing) and ends with an errorlevel other than 0. A step that does either,
rem or can't be started, has failed, and the steps after it are not run:
rem rolling over after a failed monthly bulletin would lose that month's
rem standings for good, and without the copy there is no way back. The failed
rem step is named on standard error.
rem
rem The month's keeping (its screen and its line of the history) and last
rem month's winner on settings line 4 are extras: their failures are told on
rem standard error after yrtall, and never stop or undo the close nor make the
rem batch file fail (yrtfirst --catch-up would then never record the month
rem done).
setlocal
if exist yrt_1st.extras del yrt_1st.extras
call :step yrtmonth
if errorlevel 1 exit /b 1
call :backup
if errorlevel 1 exit /b 1
if defined YRT_MONTH call :extra yrtmonth --keep-month=%YRT_MONTH%
call :step yrtroll
if errorlevel 1 exit /b 1
call :step yrtall
if errorlevel 1 exit /b 1
if defined YRT_MONTH call :extra yrtmonth --last-winner
if exist yrt_1st.extras type yrt_1st.extras 1>&2
if exist yrt_1st.extras del yrt_1st.extras
exit /b 0

:step
%1 >yrt_1st.out
if errorlevel 1 goto failed
for %%F in (yrt_1st.out) do set size=%%~zF
if %size% GTR 0 goto failed
del yrt_1st.out
exit /b 0
:failed
echo yrt_1st: %1 failed: 1>&2
type yrt_1st.out 1>&2
del yrt_1st.out
exit /b 1

:extra
%* >yrt_1st.out 2>&1
if errorlevel 1 goto extra_failed
for %%F in (yrt_1st.out) do set size=%%~zF
if %size% GTR 0 goto extra_failed
del yrt_1st.out
exit /b 0
:extra_failed
echo yrt_1st: %* failed (the month is closed all the same):>>yrt_1st.extras
type yrt_1st.out >>yrt_1st.extras
del yrt_1st.out
exit /b 0

:backup
if not defined YRT_MONTH goto no_month
rem The user file is settings line 1, up to 34 characters, as the programs
rem read it.
set users=
for /f "usebackq delims=" %%L in ("yrt_post.cfg") do if not defined users set "users=%%L"
set users=%users:~0,34%
set copy=%users%.%YRT_MONTH%
if exist "%copy%" goto keep_twelve
rem copy would put the copy inside a folder of that name.
if exist "%copy%.new\" goto copy_failed
copy /b /y "%users%" "%copy%.new" >nul
if errorlevel 1 goto copy_failed
move /y "%copy%.new" "%copy%" >nul
if errorlevel 1 goto copy_failed
:keep_twelve
for %%U in ("%users%") do set folder=%%~dpU
for /f "skip=12 delims=" %%F in ('dir /b /o-n "%users%.????-??" 2^>nul') do del "%folder%%%F"
exit /b 0
:copy_failed
if not exist "%copy%.new\" if exist "%copy%.new" del "%copy%.new"
echo yrt_1st: the copy of %users% failed: %copy% was not written 1>&2
exit /b 1
:no_month
echo yrt_1st: YRT_MONTH names no month; yrtfirst sets it, or set YRT_MONTH=YYYY-MM 1>&2
exit /b 1
