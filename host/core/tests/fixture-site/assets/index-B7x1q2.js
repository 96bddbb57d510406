const root = document.getElementById("root");
root.textContent = "Ombrel fixture";
export {};
