-- Connects to the development server on KELMORA_GAME_PORT, then quits with os.exit(7) from the
-- connect callback: the connection's threads must end cleanly and the exit code must be 7.
LuaEventManager = {}
function LuaEventManager.SendEvent(eventType)
  if eventType == "GAME_CLOSE_GAME" then print("close notice") end
end
function GameStart()
  local net = Kelmora.GameFacade.Instance.NetManager
  net.BeforeConnecting = false
  net:ResetHeartBeat()
  net:ConnectSocket("127.0.0.1", tonumber(os.getenv("KELMORA_GAME_PORT")), function()
    print("connected")
    os.exit(7)
    print("after exit")
  end)
end
function Update() end
