#pragma once

struct AppState;
class Connection;
class View;
class Random;
class FileChooser;

// The program state and the seams through which the core reaches the outside.
// Every procedure of the core takes one of these by reference.
struct Ctx {
  AppState& S;
  Connection& Tcp;
  View& Ui;
  Random& Rng;
  FileChooser& Files;
};
