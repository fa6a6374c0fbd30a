@echo off
rem yrt_1st.bat: closes the board's month. yrtfirst calls it on the first day
rem of every month (yrtfirst --catch-up: at its first run in a month), in the
rem board's folder (the one that holds yrt_post.cfg), and waits for it. The
rem programs are found in that folder or on PATH.
rem
rem The order matters, because yrtroll folds every user's month counter into
rem the stored total and then sets the counter to 0:
rem   1. yrtmonth first: the monthly bulletin of the month just ended can only
rem      be written while the month counters still hold that month.
rem   2. yrtroll closes the month.
rem   3. yrtall last: it ranks the stored totals, which include the month just
rem      closed only once yrtroll has added it in.
rem
rem A program that can't do its job prints a message (a successful run prints
rem nothing) and ends with an errorlevel other than 0. A step that does either,
rem or can't be started, has failed, and the steps after it are not run:
rem rolling over after a failed monthly bulletin would lose that month's
rem standings for good. The failed step is named on standard error.
setlocal
call :step yrtmonth
if errorlevel 1 exit /b 1
call :step yrtroll
if errorlevel 1 exit /b 1
call :step yrtall
if errorlevel 1 exit /b 1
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
