#pragma once
// The owner's routine after every per-frame update while the player is alive: the input
// controller's buttons and axes become attacks, building, unselecting, jumps and flight; the
// upper body turns with the camera (carried to the other peers through the spine's sync
// transform); the camera stays on its mount; the animator hears the speed and the swimming.
namespace gh {

class NetworkPlayer;

class PlayerInput {
public:
    explicit PlayerInput(NetworkPlayer& player) : player_(player) {}

    // Owner copy: a player always enters and leaves water empty-handed.
    void CheckSwimming();
    void TurnSpine();
    void PlaceCamera();
    void ManageInput(float dt);
    // The animator's "Speed": forward input times the sprint factor.
    void ShowSpeed();
    // Every other copy: the spine as the owner's camera turned it.
    void FollowSpine();

private:
    NetworkPlayer& player_;
};

}  // namespace gh
