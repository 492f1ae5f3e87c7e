-- Quits from the first script call with os.exit(7): nothing after the call runs, the quit notices
-- still reach the dispatcher, and the process ends with code 7.
LuaEventManager = {}
function LuaEventManager.SendEvent(eventType)
  if eventType == "GAME_CLOSE_GAME" then print("close notice") end
end
function GameStart()
  print("before exit")
  os.exit(7)
  print("after exit")
end
function Update() print("after exit") end
