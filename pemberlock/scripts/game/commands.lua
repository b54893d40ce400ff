-- Console commands, run in the globals when the script manager starts.
commands = {}

function commands.help()
    native.logWarning("commands: help")
end
